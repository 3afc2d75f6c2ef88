/*
 * Implements the operators editor as three panels in one place, of which showOnly keeps one
 * visible together with its default button and focus. Execute keeps the store, the current
 * operator and the work folder, and fills the list. The add panel checks its fields before the
 * store's AddOper, the delete panel passes name and password to DelOper, and both return to a
 * refilled list on success. After a refusal, the field to correct takes the focus with its text
 * kept. An event filter turns letters typed into the add panel's name field into capitals.
 */
#include "app/EditOperForm.h"

#include "platform/controls/FormFont.h"

#include "app/ProgParam.h"
#include "platform/controls/MessageBox.h"
#include "platform/rtl/Utf8.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using namespace ctl;

namespace {

using rtl::u;

// Every warning shares one title; the icon defaults to a warning.
void warn(const char* text, unsigned icon = MB_ICONWARNING)
{
    MessageBox(u(text), u("Внимание!"), MB_OK | icon);
}

// Labels share x 8 and width 219; a title is bold and centred.
QLabel* label(QWidget* parent, const char* text, int y, bool title = false)
{
    auto* l = new QLabel(u(text), parent);
    l->setGeometry(8, y, 219, 16);
    if (title) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    }
    return l;
}

// masked hides what is typed, for the password fields.
QLineEdit* edit(QWidget* parent, int y, bool masked)
{
    auto* e = new QLineEdit(parent);
    e->setGeometry(8, y, 219, 22);
    if (masked)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

QPushButton* button(QWidget* parent, const char* text, int x, int y)
{
    auto* b = new QPushButton(u(text), parent);
    b->setGeometry(x, y, 100, 25);
    return b;
}

} // namespace

TfmEditOper::TfmEditOper(QWidget* owner)
    : QDialog(owner)
{
    ctl::SetFormFont(this);
    setWindowTitle(u("Редактирование Операторов"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setFixedSize(235, 262);

    // Three panels in one place; one shows at a time.
    pListOper = new QWidget(this);
    pAddOper = new QWidget(this);
    pDelOper = new QWidget(this);
    for (QWidget* p : {pListOper, pAddOper, pDelOper})
        p->setGeometry(0, 0, 235, 262);

    label(pListOper, "Список операторов:", 6);
    lbListOper = new QListWidget(pListOper);
    lbListOper->setGeometry(8, 24, 219, 196);
    bbAddOper = button(pListOper, "Добавить", 8, 228);
    bbDelOper = button(pListOper, "Удалить", 127, 228);

    label(pAddOper, "Добавление оператора", 6, true);
    label(pAddOper, "Фамилия и инициаллы оператора:", 30);
    eAdd_Oper = edit(pAddOper, 48, false);
    label(pAddOper, "Пароль:", 80);
    eAdd_Passw = edit(pAddOper, 98, true);
    label(pAddOper, "Повторите пароль:", 130);
    eAdd_Passw2 = edit(pAddOper, 148, true);
    bbAdd_OK = button(pAddOper, "ОК", 8, 228);
    bbAdd_Cancel = button(pAddOper, "Отмена", 127, 228);

    label(pDelOper, "Удаление оператора", 6, true);
    label(pDelOper, "Фамилия и инициаллы оператора:", 30);
    eDel_Oper = edit(pDelOper, 48, false);
    // The name to delete comes from the list and cannot be typed over.
    eDel_Oper->setEnabled(false);
    label(pDelOper, "Пароль оператора:", 80);
    eDel_Passw = edit(pDelOper, 98, true);
    bbDel_OK = button(pDelOper, "ОК", 8, 228);
    bbDel_Cancel = button(pDelOper, "Отмена", 127, 228);

    // A button with the keyboard takes Return; elsewhere the shown panel's OK does, and the list has none (a
    // default named before the dialog shows keeps it from choosing one of its own).
    bbAdd_OK->setDefault(true);
    showOnly(pListOper);
    // Only the add panel's name field is filtered, for the capitals below.
    eAdd_Oper->installEventFilter(this);

    connect(bbAddOper, &QPushButton::clicked, this, [this] { bbAddOperClick(); });
    connect(bbAdd_OK, &QPushButton::clicked, this, [this] { bbAdd_OKClick(); });
    connect(bbAdd_Cancel, &QPushButton::clicked, this, [this] { showOnly(pListOper); });
    connect(bbDelOper, &QPushButton::clicked, this, [this] { bbDelOperClick(); });
    connect(bbDel_OK, &QPushButton::clicked, this, [this] { bbDel_OKClick(); });
    connect(bbDel_Cancel, &QPushButton::clicked, this, [this] { showOnly(pListOper); });
}

// Shows nothing and always returns true; it only keeps its inputs and refills the list.
bool TfmEditOper::Execute(TProgParam* store, const QString& currentOperator, const QString& workDir)
{
    ProgParam = store;
    CurrentOperator = currentOperator;
    WorkDir = workDir;
    fillList();
    return true;
}

void TfmEditOper::showOnly(QWidget* panel)
{
    for (QWidget* p : {pListOper, pAddOper, pDelOper})
        p->setVisible(p == panel);
    // Return in a panel's fields presses its OK; the keyboard starts where the panel is filled in.
    bbAdd_OK->setDefault(panel == pAddOper);
    bbDel_OK->setDefault(panel == pDelOper);
    if (panel == pAddOper)
        eAdd_Oper->setFocus();
    else if (panel == pDelOper)
        eDel_Passw->setFocus();
    else
        lbListOper->setFocus();
}

void TfmEditOper::refuse(QLineEdit* field)
{
    field->setFocus();
    // The text is selected so that typing replaces it.
    field->selectAll();
}

void TfmEditOper::fillList()
{
    lbListOper->clear();
    // Without a store the list stays empty.
    if (ProgParam)
        lbListOper->addItems(ProgParam->GetOperList());
}

bool TfmEditOper::eventFilter(QObject* watched, QEvent* event)
{
    // A key whose text changes when upper-cased is swallowed and resent with the capital: typing
    // 'a' sends a press with text 'A'. The resent press passes this filter again but is unchanged,
    // so it reaches the field. Keys without text, digits and capitals pass at once.
    if (watched == eAdd_Oper && event->type() == QEvent::KeyPress) {
        // Names are stored in capitals as typed.
        auto* key = static_cast<QKeyEvent*>(event);
        const QString upper = key->text().toUpper();
        if (!key->text().isEmpty() && upper != key->text()) {
            // Key code, modifiers, repeat flag and count are kept; only the text changes.
            QKeyEvent replaced(QEvent::KeyPress, key->key(), key->modifiers(), upper, key->isAutoRepeat(), ushort(key->count()));
            QCoreApplication::sendEvent(eAdd_Oper, &replaced);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfmEditOper::bbAddOperClick()
{
    eAdd_Oper->clear();
    eAdd_Passw->clear();
    eAdd_Passw2->clear();
    showOnly(pAddOper);
}

void TfmEditOper::bbAdd_OKClick()
{
    // Checked in the order name, password, repeat; the first failure warns and puts the focus on
    // its field.
    if (eAdd_Oper->text().isEmpty()) {
        warn("Вы не ввели Имя оператора!");
        refuse(eAdd_Oper);
        return;
    }
    if (eAdd_Passw->text().isEmpty()) {
        warn("Вы не ввели Пароль оператора!");
        refuse(eAdd_Passw);
        return;
    }
    if (eAdd_Passw->text() != eAdd_Passw2->text()) {
        warn("Пароли не совпадают!");
        refuse(eAdd_Passw2);
        return;
    }
    // Without a store, OK does nothing and the add panel stays.
    if (!ProgParam)
        return;
    // The store says why it refused (a name taken, a text too long for its field); what was typed stays to
    // be put right.
    if (ProgParam->AddOper(eAdd_Oper->text(), eAdd_Passw->text()) != 0) {
        // The answer does not say which field failed, so the password field is chosen when it is
        // longer than MaxTextLength, and the name field otherwise.
        refuse(eAdd_Passw->text().size() > TProgParam::MaxTextLength ? eAdd_Passw : eAdd_Oper);
        return;
    }
    fillList();
    showOnly(pListOper);
}

void TfmEditOper::bbDelOperClick()
{
    QListWidgetItem* item = lbListOper->currentItem();
    // A current item can remain after the selection is cleared, so it must also be selected.
    if (!item || !item->isSelected()) {
        warn("Сначала выделите оператора!");
        return;
    }
    eDel_Oper->setText(item->text());
    eDel_Passw->clear();
    // The name and a cleared password are set first, but the delete panel opens only for an
    // operator other than the current one.
    if (item->text() == CurrentOperator) {
        warn("Нельзя удалить текущего оператора!");
        return;
    }
    showOnly(pDelOper);
}

void TfmEditOper::bbDel_OKClick()
{
    // No store counts as -1, the not-found answer. On -3, no message is shown and the delete panel
    // stays open.
    const int r = ProgParam ? ProgParam->DelOper(eDel_Oper->text(), eDel_Passw->text()) : -1;
    switch (r) {
    case 0:
        fillList();
        showOnly(pListOper);
        break;
    case -1:
        warn("Оператор не найден!");
        break;
    case -2:
        warn("Неверный пароль!");
        refuse(eDel_Passw);
        break;
    case -3:
        break;
    default:
        warn("Неизвестная ошибка!", MB_ICONERROR);
        break;
    }
}
