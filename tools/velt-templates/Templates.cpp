#include "Templates.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/JPEGImage.h"
#include "report/rpBandView.h"
#include "report/rpMemoView.h"
#include "report/rpPage.h"
#include "report/rpPages.h"
#include "report/rpPictureView.h"
#include "report/rpReport.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace templates {

namespace {

// Design pixels: 18 make 5 mm. A4 is 756 by 1069; margins of 36 (10 mm) leave 684 (portrait) or 997
// (landscape) across.
constexpr int kMargin = 36;
constexpr int kPortraitWidth = 756 - 2 * kMargin;
constexpr int kLandscapeWidth = 1069 - 2 * kMargin;
const char* const kFont = "Arial";
const char* const kDataSet = "rpDBDataSet1";

struct Column {
    const char* caption;
    const char* text;
    int width;
    qint32 adjust;
    // Free text (names, places) breaks into lines between its words; numbers, dates and fixed words stand
    // on one line and are never measured when a report is built.
    bool wraps = false;
    // A text that must stand on one line of the column: the longest value it shows, or the longest word of
    // its free text.
    const char* whole = nullptr;
};

// What the journal prints for a row without a name (the person examined, the inspector).
const char* const kNoName = " --------------------------------";
// An operator's name as long as the operators' store keeps it, in letters among the widest of the alphabet.
const char* const kLongestOperator = "ЩЕРБАШЕВСКИЙ Ж.Ж";
// The longest word of a place: a street name of 15 letters, among the widest there are.
const char* const kLongestPlaceWord = "ЖЕЛЕЗНОДОРОЖНАЯ";
// A car number of 9 characters in the widest letters a number plate has.
const char* const kLongestCarNumber = "М777ММ799";
// The widest values of the fixed columns.
const char* const kDateTime = "28.08.2028 20:08:08";
const char* const kLongestState = "руч.отбор";
const char* const kLongestNumber = "99999";

// The narrowest memo of this font in which each of the lines stands whole.
int widthFor(const QStringList& lines, int size, bool bold)
{
    TrpMemoView m;
    m.Font.SetName(QString::fromLatin1(kFont));
    m.Font.SetSize(size);
    m.Font.SetStyle(bold ? gfx::TFontStyles(gfx::fsBold) : gfx::TFontStyles(0));
    int width = 0;
    for (const QString& line : lines)
        width = std::max(width, m.CalcWidth({line}) + 2 * m.DesignGapX());
    return width;
}

// One template being made: its page and what the page already holds. The engine names the objects it
// adds on its report, the current one while the maker lives.
class Maker {
public:
    Maker(TrpReport& report, bool landscape) : report_(report)
    {
        CurReport = &report;
        report.Pages->Clear();
        report.Values.Clear();
        report.PrintToDefault = true;
        report.TwoPass = false;
        page_ = report.Pages->Add();
        page_->ChangePaper(9, 2100, 2970, landscape ? 1 : 0);
        page_->pgMargins = gfx::TRect(kMargin, kMargin, kMargin, kMargin);
        page_->UseMargins = true;
        page_->ColCount = 1;
    }

    TrpBandView* Band(int type, int y, int height, quint16 flags, const QString& dataSet = QString())
    {
        auto b = std::make_unique<TrpBandView>();
        b->SetBandType(type);
        b->SetBounds(0, y, width() + 2 * kMargin, height);
        b->Flags = flags;
        b->FormatStr = dataSet;
        return add(std::move(b));
    }

    TrpMemoView* Text(int x, int y, int w, int h, const QString& text, int size = 9, bool bold = false,
                      qint32 adjust = adLeft, quint16 frame = 0)
    {
        auto m = std::make_unique<TrpMemoView>();
        m->SetBounds(kMargin + x, y, w, h);
        m->Memo = text.split(QLatin1Char('\n'));
        m->Font.SetName(QString::fromLatin1(kFont));
        m->Font.SetSize(size);
        m->Font.SetStyle(bold ? gfx::TFontStyles(gfx::fsBold) : gfx::TFontStyles(0));
        m->Adjust = adjust;
        m->FrameTyp = frame;
        TrpMemoView* added = add(std::move(m));
        noteVariables(text);
        return added;
    }

    TrpPictureView* Photo(int x, int y, int w, int h)
    {
        auto p = std::make_unique<TrpPictureView>();
        p->SetBounds(kMargin + x, y, w, h);
        p->Memo = QStringList{QStringLiteral("OBSL_PHOTO")};
        p->Flags = pfStretch | pfCenter | pfKeepAspect;
        p->FrameTyp = frAll;
        return add(std::move(p));
    }

    // A framed table: its header band repeats on every page, its data band runs over the journal.
    void Table(int headerY, int headerHeight, int dataHeight, const std::vector<Column>& columns, int titleSize = 7,
               bool boldTitles = true)
    {
        Band(btMasterHeader, headerY, headerHeight, bfPrintOnFirstPage | bfPrintOnLastPage | bfReprintOnNewPage);
        Band(btMasterData, headerY + headerHeight + 12, dataHeight,
             bfStretched | bfPrintOnFirstPage | bfPrintOnLastPage, QString::fromLatin1(kDataSet));
        // Every line of a title, and what a column must keep whole, stand whole; the columns of free text give
        // up what that takes, down to those.
        std::vector<int> widths, least;
        for (const Column& c : columns) {
            const int words = widthFor(QString::fromUtf8(c.caption).split(QLatin1Char('\n')), titleSize, boldTitles);
            const int whole = c.whole ? widthFor({QString::fromUtf8(c.whole)}, 7, false) : 0;
            least.push_back(std::max(words, whole));
            widths.push_back(std::max(c.width, least.back()));
        }
        // Each in proportion to what it can give.
        int excess = std::accumulate(widths.begin(), widths.end(), 0) - width();
        int slack = 0;
        for (size_t i = 0; i < columns.size(); ++i)
            slack += columns[i].wraps ? widths[i] - least[i] : 0;
        // Narrower, a column would break the words it must keep whole, or the table would leave the paper.
        if (excess > slack)
            throw std::runtime_error("the columns of a journal need " + std::to_string(width() + excess - slack) +
                                     " pixels across, the page has " + std::to_string(width()));
        const int toGive = excess;
        for (size_t i = 0; i < columns.size() && excess > 0; ++i)
            if (columns[i].wraps && slack > 0) {
                const int give = std::min(excess, (toGive * (widths[i] - least[i]) + slack - 1) / slack);
                widths[i] -= give;
                excess -= give;
            }
        int x = 0;
        for (size_t i = 0; i < columns.size(); ++i) {
            const Column& c = columns[i];
            Text(x, headerY, widths[i], headerHeight, QString::fromUtf8(c.caption), titleSize, boldTitles,
                 adCenter | adMiddle, frAll);
            TrpMemoView* cell = Text(x, headerY + headerHeight + 12, widths[i], dataHeight, QString::fromUtf8(c.text), 7,
                                     false, c.adjust, frAll);
            if (!c.wraps)
                cell->Flags &= ~mfWordWrap;
            x += widths[i];
        }
    }

    // The title of a journal: its name, the day it was printed and who printed it.
    void JournalTitle()
    {
        Band(btReportTitle, 20, 86, bfPrintOnFirstPage | bfPrintOnLastPage);
        Text(0, 24, width(), 24, QString::fromUtf8("Журнал измерений"), 14, true, adCenter);
        Text(0, 52, width() / 2, 18, QString::fromUtf8("Дата: [daterep]"));
        Text(0, 70, width() / 2, 18, QString::fromUtf8("Оператор: [operator]"));
    }

    void PageFooter(int y)
    {
        Band(btPageFooter, y, 22, bfPrintOnFirstPage | bfPrintOnLastPage);
        Text(0, y + 3, width(), 16, QString::fromUtf8("Стр. [PAGE#]"), 8, false, adRight);
    }

    // An act: one title band with the texts one under another.
    void Act(bool withState, bool withPhoto)
    {
        Band(btReportTitle, 20, 620, bfPrintOnFirstPage | bfPrintOnLastPage);
        Text(0, 30, width(), 28, QString::fromUtf8("АКТ обследования на анализаторе алкоголя"), 14, true, adCenter);
        const int textWidth = withPhoto ? width() - 230 : width();
        const char* const lines[] = {
            "Дата: [DateIzm]  Время: [TimeIzm]",
            "Анализатор VELT, заводской № [Pribor]",
            "Номер выдоха: [Number_vidoh]",
            "Фамилия: [OBSL_Fam]",
            "Имя: [OBSL_Name]",
            "Отчество: [OBSL_Pat]",
            withState ? "Результат измерения: [Izm] [Stat]" : "Результат измерения: [Izm]",
            "Оператор: [operator]",
        };
        int y = 90;
        for (const char* line : lines) {
            Text(0, y, textWidth, 22, QString::fromUtf8(line), 11);
            y += 30;
        }
        if (withPhoto)
            Photo(width() - 210, 90, 210, 280);
        y = 480;
        Text(0, y, width() / 2, 22, QString::fromUtf8("Обследуемый ________________"), 11);
        Text(width() / 2, y, width() / 2, 22, QString::fromUtf8("Оператор ________________"), 11);
    }

    int width() const { return page_->pgOr == 1 ? kLandscapeWidth : kPortraitWidth; }

private:
    template <class T>
    T* add(std::unique_ptr<T> v)
    {
        v->CreateUniqueName();
        return page_->Objects.append(std::move(v));
    }

    // Every name a text uses is declared: one the program leaves unanswered on a row (the name on an
    // event row, the event on a measurement row) prints blank instead of being worked out as an
    // expression.
    void noteVariables(const QString& text)
    {
        int open = 0, close = 0, from = 0;
        while (rpFindBracketed(text, from, open, close)) {
            const QString name = text.mid(open + 1, close - open - 1);
            from = close + 1;
            if (name == QLatin1String("PAGE#") || report_.Values.FindVariable(name))
                continue;
            const int i = report_.Values.AddValue();
            report_.Values.SetName(i, name);
        }
    }

    const TrpStateScope engine_;
    TrpReport& report_;
    TrpPage* page_;
};

void journalDefault(TrpReport& r)
{
    Maker m(r, false);
    m.JournalTitle();
    m.Photo(m.width() - 60, 22, 60, 80);
    m.Table(110, 34, 18,
            {{"№", "[number_row]", 0, adRight, false, "999999"},
             {"Дата и время", "[date]", 110, adLeft},
             {"Прибор", "[pribor]", 40, adCenter},
             {"Ф.И.О. / состояние\nприбора", "[FIO][Text_State_pribor]", 170, adLeft, true, kNoName},
             {"Результат,\nмг/л", "[izm]", 60, adRight},
             {"Выдох", "[stat]", 55, adCenter},
             {"Номер\nвыдоха", "[number_vidoh]", 50, adRight},
             {"Превышение", "[Previshenie]", 65, adCenter},
             {"Оператор", "[oper]", 104, adLeft, true, kLongestOperator}});
    m.PageFooter(400);
}

void journalMP(TrpReport& r)
{
    Maker m(r, true);
    m.JournalTitle();
    // Fifteen columns across a landscape page: the fixed ones as wide as their values, titles in a smaller
    // face than the rows, so that places and car numbers keep their words whole.
    m.Table(110, 40, 18,
            {{"№", "[number_row]", 0, adRight, false, "999999"},
             {"Дата и время", "[date]", 0, adLeft, false, kDateTime},
             {"Прибор", "[pribor]", 0, adCenter, false, kLongestNumber},
             {"Ф.И.О. /\nсобытие", "[FIO]", 122, adLeft, true, kNoName},
             {"Алкоголь,\nмг/л", "[izm]", 0, adRight},
             {"В воздухе,\nмг/л", "[izm_air]", 0, adRight},
             {"Выдох", "[stat]", 0, adCenter, false, kLongestState},
             {"Номер\nвыдоха", "[number_vidoh]", 0, adRight, false, kLongestNumber},
             {"Превышение", "[Previshenie]", 0, adCenter},
             {"Место", "[meas_place]", 120, adLeft, true, kLongestPlaceWord},
             {"Номер\nавто", "[obsl_nauto]", 62, adLeft, true, kLongestCarNumber},
             {"Инспектор", "[insp_fio]", 103, adLeft, true, kNoName},
             {"Подразделение", "[insp_depr]", 78, adLeft, true},
             {"Нагрудный\nзнак", "[insp_numb]", 56, adLeft, true},
             {"Оператор", "[oper]", 60, adLeft, true, kLongestOperator}},
            6, false);
    m.PageFooter(400);
}

void actDefault(TrpReport& r)
{
    Maker(r, false).Act(false, false);
}

void actMP(TrpReport& r)
{
    Maker(r, false).Act(true, true);
}

} // namespace

QStringList TemplateNames()
{
    return {QStringLiteral("Report.rpf"), QStringLiteral("AktDefault.rpf"), QStringLiteral("Report_MP.rpf"),
            QStringLiteral("AktDefault_MP.rpf")};
}

bool BuildTemplate(const QString& name, TrpReport& report)
{
    if (name == QLatin1String("Report.rpf"))
        journalDefault(report);
    else if (name == QLatin1String("AktDefault.rpf"))
        actDefault(report);
    else if (name == QLatin1String("Report_MP.rpf"))
        journalMP(report);
    else if (name == QLatin1String("AktDefault_MP.rpf"))
        actMP(report);
    else
        return false;
    return true;
}

QByteArray NoPhotoJpeg()
{
    QImage image(240, 320, QImage::Format_RGB32);
    image.fill(QColor(192, 192, 192));
    QPainter p(&image);
    p.setPen(QColor(96, 96, 96));
    p.drawRect(0, 0, image.width() - 1, image.height() - 1);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(28);
    font.setBold(true);
    p.setFont(font);
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("нет фото"));
    p.end();
    gfx::TJPEGImage jpeg;
    jpeg.Assign(gfx::TBitmap(image));
    jpeg.SetCompressionQuality(90);
    return jpeg.SaveToBytes();
}

QString WriteAll(const QString& folder)
{
    const QString reports = folder + QStringLiteral("/REPORTS");
    if (!QDir().mkpath(reports))
        return QStringLiteral("cannot create ") + reports;
    try {
        for (const QString& name : TemplateNames()) {
            TrpReport report;
            BuildTemplate(name, report);
            report.SaveToFile(reports + QLatin1Char('/') + name);
        }
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    QFile photo(folder + QStringLiteral("/no_photo.jpg"));
    const QByteArray bytes = NoPhotoJpeg();
    if (!photo.open(QIODevice::WriteOnly | QIODevice::Truncate) || photo.write(bytes) != bytes.size())
        return QStringLiteral("cannot write ") + photo.fileName();
    return QString();
}

} // namespace templates
