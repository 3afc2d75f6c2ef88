// TDBGridExExport: the walk over the exported records and columns, the footer sums and the free procedures.
#include "grid/DBGridExExport.h"
#include "grid/ColumnEx.h"
#include "grid/DBGridEx.h"
#include "grid/GridError.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/data/FloatField.h"
#include "platform/data/NumericField.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/FormatFloat.h"
#include "platform/rtl/Log.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/WholeFile.h"
#include <QFileDevice>
#include <cerrno>
#include <cmath>

namespace {

// The buffer is written out once it passes 65536 bytes (1 << 16), so a long export does not hold
// all its text in memory.
constexpr size_t kFlushSize = 1 << 16;

} // namespace

TDBGridExExport::TDBGridExExport() = default;
TDBGridExExport::~TDBGridExExport() = default;

QByteArray TDBGridExExport::Encode(const QString& text) const
{
    // Utf8Text chooses UTF-8; otherwise the text is converted to code page 1251.
    return Utf8Text ? text.toUtf8() : rtl::toCp1251(text);
}

void TDBGridExExport::Flush()
{
    if (!stream_) {
        out_.clear();  // a walk without a stream drops its output
        return;
    }
    // Everything gathered since the last flush goes out in one write.
    WriteBytes(*stream_, out_.data(), qint64(out_.size()));
    out_.clear();
}

namespace {
EInvalidGridOperation fileWriteError(const QString& fileName, const QString& reason)
{
    return EInvalidGridOperation(QStringLiteral("Stream write error: \"%1\". %2").arg(fileName, reason));
}
} // namespace

void TDBGridExExport::WriteBytes(QIODevice& stream, const char* data, qint64 size)
{
    if (size == 0)
        return;
    // During ExportToFile, bytes go through the TWholeFile wrapper, so a failure reports that
    // wrapper's error text and file name.
    if (file_ && &stream == file_->Device()) {
        if (!file_->Write(QByteArray::fromRawData(data, qsizetype(size))))
            throw fileWriteError(fileName_, file_->Error());
        return;
    }
    // errno is cleared so that a stale value does not name this failure. If the write leaves errno
    // at zero, EIO is reported instead.
    errno = 0;
    if (stream.write(data, size) == size)
        return;
    if (auto* f = qobject_cast<QFileDevice*>(&stream))
        throw fileWriteError(f->fileName(), rtl::SystemErrorText(errno ? errno : EIO));
    throw EInvalidGridOperation(QStringLiteral("Stream write error"));
}

void TDBGridExExport::ExportToStream(QIODevice& stream, bool exportAll)
{
    ExportWalk(&stream, exportAll);
}

void TDBGridExExport::ExportWalk(QIODevice* stream, bool exportAll, int maxRecords)
{
    // A null stream_ makes each Flush discard the buffer, so the walk runs without output.
    stream_ = stream;
    out_.clear();
    TCustomDBGridEx* grid = DBGridEx;
    const TDBGridExSelectionType kind = exportAll ? gstAll : grid->Selection().SelectionType();
    // With no selection or no data set, the walk returns before the prefix, so nothing at all is
    // written.
    if (kind == gstNon)
        return;
    TDataSet* ds = grid->DataLink()->DataSet();
    if (!ds)
        return;
    // The column list and footer sums are cleared however the walk ends, so stale columns never
    // reach a later export.
    const rtl::TScopeGuard cleanup([this] {
        footerValues_.clear();
        ExpCols.clear();
    });
    {
        // Linked controls are disabled before the cursor moves, so they do not repaint for each
        // record. The bookmark lets the guard below return the grid to its place.
        ds->DisableControls();
        grid->SaveBookmark();
        // The grid gets its place back as far as it can, and its controls however the walk ends.
        const rtl::TScopeGuard walkEnd([grid, ds] {
            try {
                grid->RestoreBookmark();
            } catch (...) {
                rtl::Log(QStringLiteral("Export: the grid's place not restored: ") + rtl::ExceptionText(std::current_exception()));
            }
            ds->EnableControls();
        });
        switch (kind) {
        case gstRectangle:
            ExpCols = grid->Selection().Rect().VisibleColumns();
            break;
        case gstColumns: {
            TDBGridExSelectionCols& sc = grid->Selection().Columns();
            for (int i = 0; i < sc.Count(); ++i)
                ExpCols.append(sc.Items(i));
            break;
        }
        default:
            ExpCols = grid->VisibleColumns();
            break;
        }
        // footerValues_ is row-major: footer row r and column c sit at r * n + c. For example, 2
        // footer rows over 3 columns give 6 zeroed accumulators.
        footerValues_.assign(size_t(grid->FooterRowCount() * ExpCols.size()), 0);

        WritePrefix();
        if (has(grid->Options(), dgTitles))
            WriteTitle(ExpCols);
        switch (kind) {
        case gstRecordBookmarks: {
            TBookmarkListEx& rows = grid->SelectedRows();
            // The walk stops when i reaches maxRecords. A value of 0 writes no records, and a
            // negative value never matches, so every selected row is written.
            for (int i = 0; i < rows.Count() && i != maxRecords; ++i) {
                ds->GotoBookmark(rows.Items(i));
                CalcFooterValues();
                WriteRecord(ExpCols);
                if (out_.size() > kFlushSize)
                    Flush();
            }
            break;
        }
        case gstRectangle: {
            int written = 0;
            grid->Selection().Rect().ForEachRow([&] {
                WriteRecord(ExpCols);
                CalcFooterValues();
                if (out_.size() > kFlushSize)
                    Flush();
                // Returning false ends ForEachRow once written reaches maxRecords.
                return ++written != maxRecords;
            });
            break;
        }
        default:
            ds->First();
            for (int written = 0; !ds->Eof() && written != maxRecords; ++written) {
                WriteRecord(ExpCols);
                CalcFooterValues();
                if (out_.size() > kFlushSize)
                    Flush();
                ds->Next();
            }
            break;
        }
        // Footers come after all records, so their sums cover every exported record.
        for (int r = 0; r < grid->FooterRowCount(); ++r)
            WriteFooter(ExpCols, r);
    }
    // The suffix and the last flush run after the bookmark is restored and the controls are
    // enabled again.
    WriteSuffix();
    Flush();
}

void TDBGridExExport::ExportToFile(const QString& fileName, bool exportAll)
{
    rtl::TWholeFile file(fileName);
    if (!file.Open())
        throw EInvalidGridOperation(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.Error()));
    // file_ lets WriteBytes route writes through the wrapper. The guard clears it on any exit, so
    // the pointer does not outlive the local file.
    file_ = &file;
    fileName_ = fileName;
    const rtl::TScopeGuard detach([this] { file_ = nullptr; });
    ExportToStream(*file.Device(), exportAll);
    // A full disk often tells only here, as the last buffered bytes go out.
    if (!file.Commit())
        throw fileWriteError(fileName, file.Error());
}

void TDBGridExExport::WriteRecord(const TColumnsExList& columns)
{
    gfx::TFont font;
    for (TColumnEx* column : columns) {
        font.Assign(column->Font());
        // Row and Col of -1 and a zero State describe a cell that belongs to no grid position.
        // Each field is reset per column so that one column's values never carry over to the next.
        CellParams.Row = -1;
        CellParams.Col = -1;
        CellParams.State = 0;
        CellParams.Font = &font;
        CellParams.Background = column->Color();
        CellParams.Alignment = column->Alignment();
        CellParams.ImageIndex = column->GetImageIndex();
        CellParams.Text = column->DisplayText();
        CellParams.CheckboxState = column->GetColumnType() == ctCheckboxes ? column->GetCheckboxState() : cbUnchecked;
        CellParams.ReadOnly = column->ReadOnly();
        if (DBGridEx->OnGetCellParams)
            DBGridEx->OnGetCellParams(DBGridEx, column, font, CellParams.Background, 0);
        column->GetColCellParams(false, CellParams);
        WriteDataCell(column, CellParams);
    }
}

void TDBGridExExport::FooterCellParams(int row, int col, gfx::TFont& font, gfx::TColor& background,
                                       TAlignment& alignment, QString& text)
{
    TColumnEx* column = ExpCols[col];
    TColumnFooterEx& footer = column->UsedFooter(row);
    font.Assign(footer.Font());
    background = footer.Color();
    alignment = footer.Alignment();
    // Sum and Count footers read the export's own accumulators, which cover only the exported
    // records. Other footer types ask the grid.
    if (footer.ValueType() == fvtSum || footer.ValueType() == fvtCount)
        text = GetFooterValue(row, col);
    else
        text = DBGridEx->GetFooterValue(row, column);
    if (DBGridEx->OnGetFooterParams)
        DBGridEx->OnGetFooterParams(DBGridEx, column->Index(), row, column, font, background, alignment, 0, text);
}

void TDBGridExExport::WriteFooter(const TColumnsExList& columns, int footerNo)
{
    gfx::TFont font;
    for (int c = 0; c < columns.size(); ++c) {
        gfx::TColor background;
        TAlignment alignment;
        QString text;
        FooterCellParams(footerNo, c, font, background, alignment, text);
        WriteFooterCell(c, footerNo, columns[c], font, background, alignment, text);
    }
}

// Writes nothing by default, so footer output comes only from an override.
void TDBGridExExport::WriteFooterCell(int, int, TColumnEx*, gfx::TFont&, gfx::TColor, TAlignment, const QString&) {}

namespace {
TField* footerField(TDataSet* ds, TColumnEx* column, TColumnFooterEx& footer)
{
    // A footer without its own field name uses the column's field.
    const QString name = footer.FieldName().isEmpty() ? column->FieldName() : footer.FieldName();
    return ds->FindField(name);
}
} // namespace

void TDBGridExExport::CalcFooterValues()
{
    const int rows = DBGridEx->FooterRowCount();
    if (rows == 0)
        return;
    TDataSet* ds = DBGridEx->DataLink()->DataSet();
    const int n = int(ExpCols.size());
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < n; ++c) {
            TColumnFooterEx& footer = ExpCols[c]->UsedFooter(r);
            const TFooterValueType t = footer.ValueType();
            if (t != fvtSum && t != fvtCount)
                continue;
            TField* f = footerField(ds, ExpCols[c], footer);
            if (!f)
                continue;
            // Totals are integers scaled by 10000. A count adds 10000 per record, even when the
            // field is null. A sum adds the value times 10000, rounded, so 12.34567 adds 123457,
            // and nulls add nothing.
            qint64& acc = footerValues_[size_t(r * n + c)];
            if (t == fvtCount)
                acc += 10000;
            else if (!f->IsNull())
                acc += std::llround(f->AsFloat() * 10000.0);
        }
    }
}

QString TDBGridExExport::GetFooterValue(int row, int col)
{
    TColumnEx* column = ExpCols[col];
    TColumnFooterEx& footer = column->UsedFooter(row);
    if (footer.ValueType() != fvtSum && footer.ValueType() != fvtCount)
        return {};
    // A footer naming a field the data set does not have shows nothing.
    TField* f = footerField(DBGridEx->DataLink()->DataSet(), column, footer);
    if (!f)
        return {};
    // Dividing undoes the scaling: 123457 becomes 12.3457.
    const double value = double(FooterAccumulator(row, col)) / 10000.0;
    if (footer.ValueType() == fvtCount)
        return rtl::FloatToStr(value);
    auto* numeric = dynamic_cast<TNumericField*>(f);
    const QString format = numeric ? numeric->DisplayFormat() : QString();
    auto* ff = dynamic_cast<TFloatField*>(f);
    // Fields that are not float fields use 15 significant digits.
    const int precision = ff ? ff->Precision() : 15;
    const bool money = ff && ff->Currency();
    switch (f->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        if (!format.isEmpty())
            return rtl::FormatFloat(format, value);
        // Integer fields with no display format print the rounded sum, so 41.9999 shows as 42.
        return QString::number(std::llround(value));
    case ftFloat:
    case ftCurrency:
        if (!format.isEmpty())
            return rtl::FormatFloat(format, value);
        if (money)
            return rtl::FloatToStrF(value, rtl::TFloatFormat::ffCurrency, precision, rtl::formatSettings().CurrencyDecimals);
        return rtl::FloatToStrF(value, rtl::TFloatFormat::ffGeneral, precision, 0);
    case ftBCD:
        // The sum is a currency value already (four decimals); its pattern is a currency pattern.
        if (!format.isEmpty())
            return rtl::FormatCurr(format, value);
        if (money)
            return rtl::FloatToStrF(value, rtl::TFloatFormat::ffCurrency, precision, rtl::formatSettings().CurrencyDecimals);
        return rtl::FloatToStrF(value, rtl::TFloatFormat::ffGeneral, precision, 0);
    default:
        // Other field types give an empty footer.
        return {};
    }
}

void WriteDBGridExToExportStream(TDBGridExExportClass exportClass, TCustomDBGridEx* grid, QIODevice& stream,
                                 bool exportAll)
{
    // Both free procedures hand the export class and grid to RunOnGrid, which calls the lambda
    // with the export object.
    RunOnGrid(exportClass, grid, [&](TDBGridExExport& e) { e.ExportToStream(stream, exportAll); });
}

void SaveDBGridExToExportFile(TDBGridExExportClass exportClass, TCustomDBGridEx* grid, const QString& fileName,
                              bool exportAll)
{
    RunOnGrid(exportClass, grid, [&](TDBGridExExport& e) { e.ExportToFile(fileName, exportAll); });
}
