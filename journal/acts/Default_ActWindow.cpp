/*
 * Builds the "default" act window and fills it from an act. The left column holds the photo label,
 * which always shows the no-photo picture, and the simulation group. The right column holds the
 * instrument data, the person's three edits, the operator and the buttons. ShowAct switches every
 * caption between a measurement and an interlock event (PAGE_FOOT '1'), and ActFromControls copies
 * the edits and the operator back onto a copy of the act. The buttons reach the controller through
 * the base's handlers; the simulation button goes through OnSimulate.
 */
#include "journal/acts/Default_ActWindow.h"

#include "db/JournalSchemas.h"
#include "journal/acts/ActControls.h"
#include "journal/views/CellLook.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfmDefault_ActWindow::TfmDefault_ActWindow()
{
    auto* outer = new QHBoxLayout(this);
    // The photo panel: this variant keeps no photos; the panel shows the picture of an act without one.
    auto* photo = new QVBoxLayout;
    imSavePhoto = new QLabel(this);
    imSavePhoto->setAlignment(Qt::AlignCenter);
    imSavePhoto->setFixedSize(180, 240);
    photo->addWidget(imSavePhoto);
    bFixPhoto = new QPushButton(QStringLiteral("фиксация фотографии"), this);
    // The fixing button is never shown and the new-photo button never enabled: nothing in this
    // window changes them.
    bFixPhoto->hide();
    bNewPhoto = new QPushButton(QStringLiteral("новая фоторгафия"), this);
    bNewPhoto->setEnabled(false);
    photo->addWidget(bFixPhoto);
    photo->addWidget(bNewPhoto);
    outer->addLayout(photo);

    auto* column = new QVBoxLayout;
    outer->addLayout(column, 1);

    gbDannie_s_Pribora = new QGroupBox(QStringLiteral("Данные с прибора:"), this);
    auto* dataGrid = new QGridLayout(gbDannie_s_Pribora);
    auto dataRow = [&](int row, const char* caption, QLabel*& value) { return AddDataRow(dataGrid, row, caption, value); };
    // Label31 is kept because ShowAct retitles it for an event.
    Label31 = dataRow(0, "Дата измерения:", lbDATA_IZM);
    lbDATA_IZM->setToolTip(QStringLiteral("год.месяц.день час:минута:секунда"));
    dataRow(1, "Заводской номер прибора:", lbPRIBOR);
    dataRow(2, "Измеренная величина:", lbIZM);
    dataRow(3, "Состояния выдоха:", lbSTAT);
    dataRow(4, "Номер записи:", lbnumber_zapis);
    column->addWidget(gbDannie_s_Pribora);

    bWaitNewIzm = new QPushButton(QStringLiteral("Новое измерение."), this);
    column->addWidget(bWaitNewIzm);

    GroupBox3 = new QGroupBox(QStringLiteral("Данные гражданина(гражданки):"), this);
    auto* person = new QGridLayout(GroupBox3);
    // Each edit holds no more than its table column, so nothing typed is cut when the act is saved.
    const db::SchemaWidths w = db::WidthsOf(db::Schema::Default);
    // Label8 is kept because ShowAct puts the event's description into it.
    Label8 = new QLabel(QStringLiteral("Фамилия:"), GroupBox3);
    Label9 = new QLabel(QStringLiteral("Имя:"), GroupBox3);
    Label10 = new QLabel(QStringLiteral("Отчество:"), GroupBox3);
    eOBSL_FAM = UpperCaseEdit(GroupBox3, w.maxFam);
    eOBSL_NAME = UpperCaseEdit(GroupBox3, w.maxName);
    eOBSL_PAT = UpperCaseEdit(GroupBox3, w.maxPat);
    // Word wrap lets the multi-line event description from EventLabel fit beside its row.
    Label8->setWordWrap(true);
    person->addWidget(Label8, 0, 0);
    person->addWidget(eOBSL_FAM, 0, 1);
    person->addWidget(Label9, 1, 0);
    person->addWidget(eOBSL_NAME, 1, 1);
    person->addWidget(Label10, 2, 0);
    person->addWidget(eOBSL_PAT, 2, 1);
    column->addWidget(GroupBox3);

    auto* bottom = new QHBoxLayout;
    lb_lbOPER = new QLabel(QStringLiteral("Оператор:"), this);
    bottom->addWidget(lb_lbOPER);
    lbOPER = new QLabel(this);
    bottom->addWidget(lbOPER, 1);
    column->addLayout(bottom);
    auto* buttons = new QHBoxLayout;
    bPrintAkt = new QPushButton(QStringLiteral("Печать."), this);
    bSave = new QPushButton(QStringLiteral("Сохранить."), this);
    bCancel = new QPushButton(QStringLiteral("Отмена."), this);
    buttons->addWidget(bPrintAkt);
    buttons->addStretch(1);
    buttons->addWidget(bSave);
    buttons->addWidget(bCancel);
    column->addLayout(buttons);

    // A measurement made up here goes the way of one an instrument sent.
    GroupBox1 = new QGroupBox(QStringLiteral("Имитация измерения:"), this);
    auto* simulation = new QVBoxLayout(GroupBox1);
    simulation->setSpacing(2);
    // Both simulation edits take 10 characters, as their captions tell the operator.
    Edit1 = UpperCaseEdit(GroupBox1, 10);
    Edit2 = UpperCaseEdit(GroupBox1, 10);
    simulation->addWidget(new QLabel(QStringLiteral("Обследуемый(10 символов):"), GroupBox1));
    simulation->addWidget(Edit1);
    simulation->addWidget(new QLabel(QStringLiteral("Инспектор(10 символов):"), GroupBox1));
    simulation->addWidget(Edit2);
    Button1 = new QPushButton(QStringLiteral("Имитировать случайные значения."), GroupBox1);
    simulation->addWidget(Button1);
    // The simulation group goes into the left column under the photo buttons, and the stretch
    // below keeps the column at the top.
    photo->addWidget(GroupBox1);
    photo->addStretch(1);
    column->addStretch(1);

    // These three buttons are not passed to wire, so their default state is cleared here.
    NoDefaultButton({bFixPhoto, bNewPhoto, Button1});
    connect(Button1, &QPushButton::clicked, this, [this] { if (OnSimulate) OnSimulate(); });
    wire(gbDannie_s_Pribora, bWaitNewIzm, bSave, bCancel, bPrintAkt);
    // Only the person's edits are listed, so the window opens with the keyboard in the surname
    // edit when it is enabled and shown.
    typingOrder({eOBSL_FAM, eOBSL_NAME, eOBSL_PAT});
    // Tests and the shell find the controls by their names.
    for (auto [widget, name] : std::initializer_list<std::pair<QWidget*, const char*>>{
             {lb_lbOPER, "lb_lbOPER"}, {lbOPER, "lbOPER"}, {imSavePhoto, "imSavePhoto"}, {bFixPhoto, "bFixPhoto"},
             {bNewPhoto, "bNewPhoto"}, {GroupBox3, "GroupBox3"}, {Label8, "Label8"}, {Label9, "Label9"},
             {Label10, "Label10"}, {eOBSL_FAM, "eOBSL_FAM"}, {eOBSL_NAME, "eOBSL_NAME"}, {eOBSL_PAT, "eOBSL_PAT"},
             {gbDannie_s_Pribora, "gbDannie_s_Pribora"}, {Label31, "Label31"}, {lbDATA_IZM, "lbDATA_IZM"},
             {lbPRIBOR, "lbPRIBOR"}, {lbIZM, "lbIZM"}, {lbSTAT, "lbSTAT"}, {lbnumber_zapis, "lbnumber_zapis"},
             {bWaitNewIzm, "bWaitNewIzm"}, {bPrintAkt, "bPrintAkt"}, {bSave, "bSave"}, {bCancel, "bCancel"},
             {GroupBox1, "GroupBox1"}, {Edit1, "Edit1"}, {Edit2, "Edit2"}, {Button1, "Button1"}})
        widget->setObjectName(QString::fromLatin1(name));

    resize(609, 461);
    // Set once here, since no code in this window shows another photo.
    ShowStillPhoto(imSavePhoto, nullptr);
}

// Each pass takes up to 43 characters of the description DefaultEventText gives; e.g. 100
// characters give pieces 0..42, 43..85 and 86..99, joined by two line breaks. An empty description
// gives an empty label.
QString TfmDefault_ActWindow::EventLabel(int32_t code)
{
    const QString text = DefaultEventText(code, true);
    QString out;
    for (qsizetype i = 0; i < text.size(); i += 43) {
        if (i > 0)
            out += QLatin1Char('\n');
        out += text.mid(i, 43);
    }
    return out;
}

void TfmDefault_ActWindow::ShowAct(const TDataForm& act)
{
    PutText(eOBSL_FAM, act.OBSL_FAM);
    PutText(eOBSL_NAME, act.OBSL_NAME);
    PutText(eOBSL_PAT, act.OBSL_PAT);
    lbOPER->setText(act.OPER);
    lbDATA_IZM->setText(act.DATA_IZM);
    // Padded to four digits, e.g. 7 becomes "0007"; a longer number such as 12345 is kept whole.
    lbPRIBOR->setText(QString::number(act.PRIBOR).rightJustified(4, QLatin1Char('0')));
    lbIZM->setText(ActValueText(act.IZM));
    // Any STAT other than '0' is shown as interrupted.
    lbSTAT->setText(act.STAT == u'0' ? QStringLiteral("нормальный") : QStringLiteral("прерван"));
    lbnumber_zapis->setText(QString::number(act.NUM_VIDOH));
    const bool event = act.PAGE_FOOT == u'1';
    // The same window is shown for each act, so a measurement puts back the captions an earlier
    // event replaced.
    if (!event) {
        Label31->setText(QStringLiteral("Дата измерения:"));
        GroupBox3->setTitle(QStringLiteral("Данные гражданина(гражданки):"));
        Label8->setText(QStringLiteral("Фамилия:"));
    } else {
        Label31->setText(QStringLiteral("Дата события:"));
        GroupBox3->setTitle(QStringLiteral("Описание состояния прибора:"));
        // For an event NUM_VIDOH carries the event's code, not a breath number, so its row and the
        // value rows show "---".
        Label8->setText(EventLabel(act.NUM_VIDOH));
        lbIZM->setText(QStringLiteral("---"));
        lbSTAT->setText(QStringLiteral("---"));
        lbnumber_zapis->setText(QStringLiteral("---"));
    }
    // An event has no person to type in.
    settleEdits([](const QLineEdit*) { return true; }, !event);
    Label9->setVisible(!event);
    Label10->setVisible(!event);
    // Cancel stays enabled for an event, so the operator can still close the act.
    for (QPushButton* b : {bWaitNewIzm, bPrintAkt, bSave})
        b->setEnabled(!event);
}

QString TfmDefault_ActWindow::SimulatedSurname() const
{
    return Edit1->text();
}

QString TfmDefault_ActWindow::SimulatedInspector() const
{
    return Edit2->text();
}

TDataForm TfmDefault_ActWindow::ActFromControls(const TDataForm& act) const
{
    // The copy keeps every field the window does not edit (ID, PRIBOR, DATA_IZM, IZM, STAT and the
    // rest) as the act had them.
    TDataForm a = act;
    a.OBSL_FAM = eOBSL_FAM->text();
    a.OBSL_NAME = eOBSL_NAME->text();
    a.OBSL_PAT = eOBSL_PAT->text();
    // OPER comes back from the label, which ShowAct filled from the act.
    a.OPER = lbOPER->text();
    return a;
}
