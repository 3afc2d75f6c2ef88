#include "platform/controls/EditMask.h"

namespace ctl {

namespace {
// Characters the line editor reads as mask letters: a literal of ours that is one of them is escaped.
bool isQtMaskChar(QChar c)
{
    static const QString meta = QStringLiteral("AaNnXx90Dd#HhBb><!\\[]{};");
    return meta.contains(c);
}
} // namespace

QString InputMaskOf(const QString& editMask)
{
    if (editMask.isEmpty())
        return {};
    // The mask ends at the first ';' that no '\' escapes; the blank character is the last section.
    QString mask;
    int i = 0;
    for (; i < editMask.size(); ++i) {
        if (editMask[i] == QLatin1Char('\\') && i + 1 < editMask.size()) {
            mask += editMask[i];
            mask += editMask[++i];
            continue;
        }
        if (editMask[i] == QLatin1Char(';'))
            break;
        mask += editMask[i];
    }
    QChar blank = QLatin1Char('_');
    const QString rest = editMask.mid(i);
    const int lastSep = int(rest.lastIndexOf(QLatin1Char(';')));
    if (lastSep >= 0 && rest.count(QLatin1Char(';')) >= 2 && lastSep + 1 < rest.size())
        blank = rest[lastSep + 1];

    QString out;
    for (int k = 0; k < mask.size(); ++k) {
        const QChar c = mask[k];
        switch (c.unicode()) {
        case '0': out += QLatin1Char('9'); break;   // digit required
        case '9': out += QLatin1Char('0'); break;   // digit optional
        case '#': out += QLatin1Char('#'); break;   // digit or sign, optional
        case 'L': out += QLatin1Char('A'); break;   // letter required
        case 'l': out += QLatin1Char('a'); break;   // letter optional
        case 'A': out += QLatin1Char('N'); break;   // letter or digit required
        case 'a': out += QLatin1Char('n'); break;   // letter or digit optional
        case 'C': out += QLatin1Char('X'); break;   // any character required
        case 'c': out += QLatin1Char('x'); break;   // any character optional
        case '!': break;                            // blanks trimmed on saving: nothing to enforce while typing
        case '_': out += QLatin1Char(' '); break;   // a blank literal
        case '>': out += QLatin1Char('>'); break;
        case '<':
            if (k + 1 < mask.size() && mask[k + 1] == QLatin1Char('>')) {
                out += QLatin1Char('!');            // "<>": case as typed
                ++k;
            } else {
                out += QLatin1Char('<');
            }
            break;
        case '\\':
            if (k + 1 < mask.size()) {
                const QChar lit = mask[++k];
                if (isQtMaskChar(lit))
                    out += QLatin1Char('\\');
                out += lit;
            }
            break;
        default:
            if (isQtMaskChar(c))
                out += QLatin1Char('\\');
            out += c;
            break;
        }
    }
    if (out.isEmpty())
        return {};
    return out + QLatin1Char(';') + blank;
}

} // namespace ctl
