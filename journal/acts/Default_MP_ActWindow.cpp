/*
 * Builds the "default_mp" act window and fills it from an act. The left side is a video photo
 * panel that shares the caller's photo lock. The right column holds the instrument data with the
 * air value, five edits each for the person and the inspector, the operator and the buttons.
 * ShowAct opens edits by the instrument model in SATURDATA and fills every control, ShowPhoto puts
 * a still photo or the no-photo picture into the panel's label, and ActFromControls copies the ten
 * edits and the operator back onto a copy of the act.
 */
#include "journal/acts/Default_MP_ActWindow.h"

#include "db/JournalSchemas.h"
#include "journal/acts/ActControls.h"
#include "journal/acts/VideoPhotoPanel.h"
#include "platform/graphics/JPEGImage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfmDefault_MP_ActWindow::TfmDefault_MP_ActWindow(critsection_t& photoLock)
{
    auto* outer = new QHBoxLayout(this);
    // The panel gets the lock the caller passes in; imSavePhoto is the panel's own still-photo
    // label, not a new one.
    pnVideoFix = new TVideoPhotoPanel(photoLock, this);
    imSavePhoto = pnVideoFix->StillPhoto();
    outer->addWidget(pnVideoFix, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    outer->addLayout(column, 1);

    gbDannie_s_Pribora = new QGroupBox(QStringLiteral("Данные с прибора:"), this);
    auto* dataGrid = new QGridLayout(gbDannie_s_Pribora);
    // Rows packed as on the form, so that everything fits its 400 pixels of height.
    dataGrid->setVerticalSpacing(1);
    auto dataRow = [&](int row, const char* caption, QLabel*& value) { return AddDataRow(dataGrid, row, caption, value); };
    Label31 = dataRow(0, "Дата измерения:", lbDATA_IZM);
    lbDATA_IZM->setToolTip(QStringLiteral("год.месяц.день час:минута:секунда"));
    dataRow(1, "Заводской номер прибора:", lbPRIBOR);
    dataRow(2, "Измеренная величина:", lbIZM);
    dataRow(3, "Измеренная величина(возд.):", lbIZM_AIR);
    dataRow(4, "Состояния выдоха:", lbSTAT);
    dataRow(5, "Номер записи:", lbnumber_zapis);
    column->addWidget(gbDannie_s_Pribora);

    bWaitNewIzm = new QPushButton(QStringLiteral("Новое измерение."), this);
    column->addWidget(bWaitNewIzm);

    auto* people = new QHBoxLayout;
    column->addLayout(people);
    // Builds one group of five caption/edit rows into out[0..4] and gives the first caption label
    // to firstLabel when one is asked for.
    auto editGroup = [&](QGroupBox*& box, const char* title, const char* const captions[5], QLineEdit** out,
                         QLabel** firstLabel) {
        box = new QGroupBox(QString::fromUtf8(title), this);
        auto* grid = new QGridLayout(box);
        grid->setVerticalSpacing(3);
        for (int i = 0; i < 5; ++i) {
            auto* l = new QLabel(QString::fromUtf8(captions[i]), box);
            out[i] = UpperCaseEdit(box, 32767); // the column widths below
            grid->addWidget(l, i, 0);
            grid->addWidget(out[i], i, 1);
            if (i == 0 && firstLabel)
                *firstLabel = l;
        }
        people->addWidget(box);
    };
    static const char* const person[5] = {"Фамилия:", "Имя:", "Отчество:", "Место сост-я:", "Номер \r\nавтомобиля:"};
    static const char* const inspector[5] = {"Фамилия:", "Имя:", "Отчество:", "Отдел ГИБДД:",
                                             "Нагрудный \r\nзнак инспектора:"};
    QLineEdit* personEdits[5];
    QLineEdit* inspectorEdits[5];
    editGroup(GroupBox3, "Данные гражданина(гражданки):", person, personEdits, &Label8);
    // Only the person's group hands out its surname label, since only that caption is retitled by
    // ShowAct.
    editGroup(GroupBox2, "Данные инспектора:", inspector, inspectorEdits, nullptr);
    eOBSL_FAM = personEdits[0];
    eOBSL_NAME = personEdits[1];
    eOBSL_PAT = personEdits[2];
    eMEAS_PLACE = personEdits[3];
    eOBSL_NAUTO = personEdits[4];
    eINSP_FAM = inspectorEdits[0];
    eINSP_NAME = inspectorEdits[1];
    eINSP_PAT = inspectorEdits[2];
    eINSP_DEPR = inspectorEdits[3];
    eINSP_NUMB = inspectorEdits[4];
    // Each edit holds no more than its table column, so nothing typed is cut when the act is saved.
    const db::SchemaWidths w = db::WidthsOf(db::Schema::DefaultMp);
    // The place and the car number take the patronymic width, and the department and badge number
    // take the surname width.
    for (auto [e, width] : {std::pair{eOBSL_FAM, w.maxFam}, {eOBSL_NAME, w.maxName}, {eOBSL_PAT, w.maxPat},
                            {eMEAS_PLACE, w.maxPat}, {eOBSL_NAUTO, w.maxPat}, {eINSP_FAM, w.maxFam},
                            {eINSP_NAME, w.maxName}, {eINSP_PAT, w.maxPat}, {eINSP_DEPR, w.maxFam},
                            {eINSP_NUMB, w.maxFam}})
        e->setMaxLength(width);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Оператор:"), this));
    lbOPER = new QLabel(this);
    bottom->addWidget(lbOPER, 1);
    bPrintAkt = new QPushButton(QStringLiteral("Печать."), this);
    bottom->addWidget(bPrintAkt);
    bSave = new QPushButton(QStringLiteral("Сохранить."), this);
    bCancel = new QPushButton(QStringLiteral("Отмена."), this);
    bottom->addWidget(bSave);
    bottom->addWidget(bCancel);
    column->addLayout(bottom);
    column->addStretch(1);

    wire(gbDannie_s_Pribora, bWaitNewIzm, bSave, bCancel, bPrintAkt);
    // The person's edits come first, then the inspector's; e.g. for model 13 both surnames are
    // closed, so the window opens with the keyboard in eOBSL_NAME.
    typingOrder({eOBSL_FAM, eOBSL_NAME, eOBSL_PAT, eMEAS_PLACE, eOBSL_NAUTO, eINSP_FAM, eINSP_NAME, eINSP_PAT,
                 eINSP_DEPR, eINSP_NUMB});
    // Tests and the shell find the controls by their names.
    for (auto [widget, name] : std::initializer_list<std::pair<QWidget*, const char*>>{
             {gbDannie_s_Pribora, "gbDannie_s_Pribora"}, {Label31, "Label31"}, {lbDATA_IZM, "lbDATA_IZM"},
             {lbPRIBOR, "lbPRIBOR"}, {lbIZM, "lbIZM"}, {lbIZM_AIR, "lbIZM_AIR"}, {lbSTAT, "lbSTAT"},
             {lbnumber_zapis, "lbnumber_zapis"}, {bWaitNewIzm, "bWaitNewIzm"}, {GroupBox3, "GroupBox3"},
             {Label8, "Label8"}, {eOBSL_FAM, "eOBSL_FAM"}, {eOBSL_NAME, "eOBSL_NAME"}, {eOBSL_PAT, "eOBSL_PAT"},
             {eMEAS_PLACE, "eMEAS_PLACE"}, {eOBSL_NAUTO, "eOBSL_NAUTO"}, {GroupBox2, "GroupBox2"},
             {eINSP_FAM, "eINSP_FAM"}, {eINSP_NAME, "eINSP_NAME"}, {eINSP_PAT, "eINSP_PAT"},
             {eINSP_DEPR, "eINSP_DEPR"}, {eINSP_NUMB, "eINSP_NUMB"}, {lbOPER, "lbOPER"},
             {imSavePhoto, "imSavePhoto"}, {bSave, "bSave"}, {bCancel, "bCancel"},
             {bPrintAkt, "bPrintAkt"}})
        widget->setObjectName(QString::fromLatin1(name));

    resize(820, 400);
    // The window starts with the no-photo picture until a photo is given.
    ShowPhoto(nullptr);
}

void TfmDefault_MP_ActWindow::ShowPhoto(const gfx::TJPEGImage* photo)
{
    ShowStillPhoto(imSavePhoto, photo);
}

void TfmDefault_MP_ActWindow::ShowAct(const TDataForm_MP& act)
{
    // The instrument's model says which texts the operator may type.
    bool knownModel = true;
    std::function<bool(const QLineEdit*)> enabled = [](const QLineEdit*) { return true; };
    // Models 0, 1, 2, 10, 11 and 12 open every edit; model 13 opens all but the two surnames;
    // model 20 and any other model open none.
    switch (act.SATURDATA) {
    case 0: case 1: case 2: case 10: case 11: case 12:
        break;
    case 13:
        enabled = [this](const QLineEdit* e) { return e != eOBSL_FAM && e != eINSP_FAM; };
        break;
    // An unknown model takes the closed set of model 20, and knownModel false keeps
    // EnablePhotoButtons from being called for it.
    default: // a model not known here: no field open, the photo buttons left as they are
        knownModel = false;
        [[fallthrough]];
    case 20:
        enabled = [](const QLineEdit*) { return false; };
        break;
    }
    // The edits are settled before the texts are put in, and the edit being typed in keeps the
    // keyboard only while it stays enabled.
    settleEdits(enabled, true);
    if (knownModel)
        pnVideoFix->EnablePhotoButtons();
    // PutText leaves an unchanged edit as it is, so refreshing the act while the operator types
    // keeps the caret and selection.
    PutText(eOBSL_FAM, act.OBSL_FAM);
    PutText(eOBSL_NAME, act.OBSL_NAME);
    PutText(eOBSL_PAT, act.OBSL_PAT);
    PutText(eMEAS_PLACE, act.MEAS_PLACE);
    PutText(eOBSL_NAUTO, act.OBSL_NAUTO);
    PutText(eINSP_FAM, act.INSP_FAM);
    PutText(eINSP_NAME, act.INSP_NAME);
    PutText(eINSP_PAT, act.INSP_PAT);
    PutText(eINSP_DEPR, act.INSP_DEPR);
    PutText(eINSP_NUMB, act.INSP_NUMB);
    lbOPER->setText(act.OPER);
    lbDATA_IZM->setText(act.DATA_IZM);
    lbPRIBOR->setText(QString::number(act.PRIBOR).rightJustified(4, QLatin1Char('0')));
    lbIZM->setText(ActValueText(act.IZM));
    // Only model 20 shows the air value; every other model shows "---".
    lbIZM_AIR->setText(act.SATURDATA == 20 ? ActValueText(act.IZM_AIR) : QStringLiteral("---"));
    const QChar s = act.STAT;
    // STAT '0' to '3' each have their text; any other value shows "---".
    lbSTAT->setText(s == u'0'   ? QStringLiteral("нормальный")
                    : s == u'1' ? QStringLiteral("прерван")
                    : s == u'2' ? QStringLiteral("отказ")
                    : s == u'3' ? QStringLiteral("ручной отбор пробы")
                                : QStringLiteral("---"));
    lbnumber_zapis->setText(QString::number(act.NUM_VIDOH));
    // This variant has no event form, yet it resets the same captions as a measurement in the
    // "default" window.
    Label31->setText(QStringLiteral("Дата измерения:"));
    GroupBox3->setTitle(QStringLiteral("Данные гражданина(гражданки):"));
    Label8->setText(QStringLiteral("Фамилия:"));
    // The three buttons are always enabled here, whatever the model.
    bSave->setEnabled(true);
    bPrintAkt->setEnabled(true);
    bWaitNewIzm->setEnabled(true);
}

TDataForm_MP TfmDefault_MP_ActWindow::ActFromControls(const TDataForm_MP& act) const
{
    // The copy keeps the fields the window does not edit, flag and RowNumber among them, as the
    // act had them.
    TDataForm_MP a = act;
    a.OBSL_FAM = eOBSL_FAM->text();
    a.OBSL_NAME = eOBSL_NAME->text();
    a.OBSL_PAT = eOBSL_PAT->text();
    a.MEAS_PLACE = eMEAS_PLACE->text();
    a.OBSL_NAUTO = eOBSL_NAUTO->text();
    a.INSP_FAM = eINSP_FAM->text();
    a.INSP_NAME = eINSP_NAME->text();
    a.INSP_PAT = eINSP_PAT->text();
    a.INSP_DEPR = eINSP_DEPR->text();
    a.INSP_NUMB = eINSP_NUMB->text();
    a.OPER = lbOPER->text();
    return a;
}
