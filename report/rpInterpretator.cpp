/*
 * Compiles report scripts (begin/end, if, while, repeat, goto to numeric labels, assignments and
 * calls) into a flat list of lines and runs that list, and keeps the script variables in a
 * case-insensitive name list. CompileScript hands the joined script to Compiler, a
 * recursive-descent reader that checks each expression's shape and writes it back as text for the
 * parser, turning control flow into jump lines that carry a code character and a two-character
 * target. DoScript walks those lines by index, has the parser calculate each condition, call or
 * assigned value, and sends the parser's name and function callbacks to the interpreter while it
 * runs. A compile fault leaves the output list empty and is reported by line and column.
 */
#include "report/rpInterpretator.h"

#include "platform/rtl/ScopeGuard.h"
#include "report/rpFormat.h"
#include "report/rpParser.h"

#include <QHash>
#include <cmath>

// ---- script variables ---------------------------------------------------------------------------------

int TrpVariables::IndexOf(const QString& name) const
{
    // Case-insensitive linear scan, so "Total" and "TOTAL" are one variable; because SetVariable
    // reuses a match, no second entry with a matching name is ever added.
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].first.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// An existing name keeps its index and its first spelling and only gets the new value; an unknown
// name is appended at the end.
void TrpVariables::SetVariable(const QString& name, const QVariant& value)
{
    const int i = IndexOf(name);
    if (i >= 0)
        items_[size_t(i)].second = value;
    else
        items_.emplace_back(name, value);
}

QVariant TrpVariables::GetVariable(const QString& name) const
{
    const int i = IndexOf(name);
    // A missing name gives an invalid QVariant, unlike GetValue by index, which gives the integer
    // 0.
    return i >= 0 ? items_[size_t(i)].second : QVariant();
}

QVariant TrpVariables::GetValue(int index) const
{
    // A negative index or one at or past GetCount gives the integer 0, not an invalid variant.
    if (index < 0 || index >= GetCount())
        return 0;
    return items_[size_t(index)].second;
}

void TrpVariables::SetValue(int index, const QVariant& value)
{
    // An out-of-range index is ignored; SetValue never adds an entry.
    if (index >= 0 && index < GetCount())
        items_[size_t(index)].second = value;
}

QString TrpVariables::GetName(int index) const
{
    if (index < 0 || index >= GetCount())
        return QString();
    return items_[size_t(index)].first;
}

void TrpVariables::Delete(int index)
{
    // Erasing moves every later entry down one place, so indexes taken before a Delete no longer
    // name the same variables.
    if (index >= 0 && index < GetCount())
        items_.erase(items_.begin() + index);
}

bool TrpVariables::Find(const QString& name, QVariant& value) const
{
    // Unlike GetVariable, this tells a variable that holds an empty value from one that does not
    // exist.
    const int i = IndexOf(name);
    if (i < 0)
        return false;
    value = items_[size_t(i)].second;
    return true;
}

TrpVariables& rpTheVariables()
{
    // One list per process; it is installed as rpVariables only while that is null, so a set
    // installed earlier stays in place.
    static TrpVariables variables;
    if (!rpVariables)
        rpVariables = &variables;
    return variables;
}

// ---- compiler -----------------------------------------------------------------------------------------

namespace {

// A compiled line that starts with one of these codes is a control line; any other line is an
// assignment "name expression". Characters 1 and 2 hold the jump target, and from character 3 on a
// kJumpIfFalse line holds its condition and a kCall line its call.
const char16_t kJumpIfFalse = 1;
const char16_t kJump = 2;
const char16_t kCall = 3;
// Lines run between two looks at whether the script is to stop.
constexpr unsigned kLinesBetweenLooks = 64;

enum class Tok { End, Name, Number, String, Symbol };

struct Token {
    Tok kind = Tok::End;
    QString text; // symbols and names as written
    int pos = 0;  // index in the joined script
};

// pos is an index into the joined script, which Fault turns into line and column.
struct CompileError {
    int pos;
    TrpScriptFault::TWanted wanted;
};

class Compiler {
public:
    // Joining the lines with '\n' lets comments and tokens be read across line ends; lineStarts_
    // records each line's start for Fault, and the first next() makes tok_ the current token from
    // the start.
    Compiler(const QStringList& lines, QStringList& out) : out_(out)
    {
        for (const QString& line : lines) {
            lineStarts_.push_back(int(text_.size()));
            text_ += line;
            text_ += QLatin1Char('\n');
        }
        next();
    }

    void Program()
    {
        StatementList();
        // Anything left after the outermost statement list, such as a stray "end", is reported as
        // wanting ";" or "end".
        if (tok_.kind != Tok::End)
            fail(TrpScriptFault::swSemicolonOrEnd);
        // Gotos are filled in only here, after the whole script, so a goto may name a label that
        // is set further down.
        for (const auto& [line, label] : gotos_) {
            // A goto to a label the script never sets leaves the script.
            const int target = labels_.value(label, int(out_.size()));
            out_[line] = TrpInterpretator::JumpLine(kJump, target);
        }
    }

    // The fault at a place of the joined script, by its line (from 1) and column (from 0).
    TrpScriptFault Fault(const CompileError& e) const
    {
        int line = 0;
        while (line + 1 < int(lineStarts_.size()) && lineStarts_[size_t(line + 1)] <= e.pos)
            ++line;
        TrpScriptFault fault;
        fault.Line = line + 1;
        fault.Column = lineStarts_.empty() ? 0 : e.pos - lineStarts_[size_t(line)];
        fault.Wanted = e.wanted;
        return fault;
    }

private:
    // ---- tokens ----
    static bool isNameStart(QChar c) { return c.isLetter() || c == u'_'; }
    // The dot lets "Data.Field" be read as one name token.
    static bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'.'; }
    static bool isDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }

    void skipBlanksAndComments()
    {
        for (;;) {
            // Every character up to the space, newline and tab included, is blank; "//" skips to
            // the end of the line, "{" to the next "}" or, if none, to the end.
            while (pos_ < text_.size() && text_[pos_].unicode() <= ' ')
                ++pos_;
            if (pos_ + 1 < text_.size() && text_[pos_] == u'/' && text_[pos_ + 1] == u'/') {
                while (pos_ < text_.size() && text_[pos_] != u'\n')
                    ++pos_;
            } else if (pos_ < text_.size() && text_[pos_] == u'{') {
                while (pos_ < text_.size() && text_[pos_] != u'}')
                    ++pos_;
                if (pos_ < text_.size())
                    ++pos_;
            } else {
                return;
            }
        }
    }

    void next()
    {
        const int previousEnd = pos_;
        skipBlanksAndComments();
        tok_ = Token();
        tok_.pos = pos_;
        if (pos_ >= text_.size()) {
            // With nothing left, the End token points just past the last word instead of at the
            // trailing newline or comment.
            tok_.pos = previousEnd; // errors at the end point just past the last word
            return;
        }
        const int start = pos_;
        const QChar c = text_[pos_];
        if (isNameStart(c)) {
            tok_.kind = Tok::Name;
            while (pos_ < text_.size()) {
                if (isNameChar(text_[pos_])) {
                    ++pos_;
                } else if (text_[pos_] == u'"' && text_[pos_ - 1] == u'.') {
                    // Data."Field name"
                    const int close = int(text_.indexOf(QLatin1Char('"'), pos_ + 1));
                    // A quote with no closing quote makes the rest of the script part of the name.
                    pos_ = close < 0 ? int(text_.size()) : close + 1;
                } else {
                    break;
                }
            }
        } else if (isDigit(c)) {
            tok_.kind = Tok::Number;
            // Digits and dots are taken together with no check of how many dots there are.
            while (pos_ < text_.size() && (isDigit(text_[pos_]) || text_[pos_] == u'.'))
                ++pos_;
        } else if (c == u'\'') {
            tok_.kind = Tok::String;
            ++pos_;
            while (pos_ < text_.size()) {
                if (text_[pos_] == u'\'') {
                    // A doubled quote inside a string stands for one quote; an unclosed string
                    // runs to the end of the script.
                    if (pos_ + 1 < text_.size() && text_[pos_ + 1] == u'\'') {
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                ++pos_;
            }
        } else {
            tok_.kind = Tok::Symbol;
            ++pos_;
            const QChar d = pos_ < text_.size() ? text_[pos_] : QChar();
            // Only ":=", "<=", "<>" and ">=" are two-character symbols; every other character is a
            // symbol by itself.
            if ((c == u':' && d == u'=') || (c == u'<' && (d == u'=' || d == u'>')) || (c == u'>' && d == u'='))
                ++pos_;
        }
        // The token keeps its text as written, so names keep their case and strings their quotes
        // when expressions are rebuilt.
        tok_.text = text_.mid(start, pos_ - start);
    }

    bool isSymbol(const char* s) const { return tok_.kind == Tok::Symbol && tok_.text == QLatin1String(s); }
    bool isKeyword(const char* k) const
    {
        return tok_.kind == Tok::Name && tok_.text.compare(QLatin1String(k), Qt::CaseInsensitive) == 0;
    }
    bool isKeyword() const
    {
        // The words that cannot begin an assignment or be an operand; AND, OR, MOD and NOT are
        // recognised only where an operator may stand.
        static const char* const keywords[] = {"BEGIN", "END",    "IF",    "THEN", "ELSE",
                                               "WHILE", "DO",     "REPEAT", "UNTIL", "GOTO"};
        for (const char* k : keywords)
            if (isKeyword(k))
                return true;
        return false;
    }
    // Where a statement may end.
    bool atStatementEnd() const
    {
        // Letting END, ELSE and UNTIL end a statement allows an empty statement before them, as in
        // "begin a := 1; end".
        return tok_.kind == Tok::End || isSymbol(";") || isKeyword("END") || isKeyword("ELSE") || isKeyword("UNTIL");
    }

    [[noreturn]] void fail(TrpScriptFault::TWanted wanted) { throw CompileError{tok_.pos, wanted}; }

    // ---- output ----
    int put(const QString& line)
    {
        // The limit is checked before appending, and the fault points at the current token.
        if (int(out_.size()) >= rplimits::ScriptLines)
            fail(TrpScriptFault::swShorter);
        out_.append(line);
        return int(out_.size()) - 1;
    }
    void patch(int line, int target)
    {
        // Only the target is rewritten; the code character and any condition after character 3 are
        // kept.
        out_[line] = TrpInterpretator::JumpLine(out_[line][0].unicode(), target, out_[line].mid(3));
    }

    // ---- statements ----
    void StatementList()
    {
        Statement();
        while (isSymbol(";")) {
            next();
            Statement();
        }
    }

    void Statement()
    {
        // For "10: stmt" the label takes the index of the next compiled line, the labelled
        // statement's first; a label set twice keeps its first place, and a missing ":" is
        // reported as wanting ":=".
        if (tok_.kind == Tok::Number) {
            const QString label = tok_.text;
            next();
            if (!isSymbol(":"))
                fail(TrpScriptFault::swAssignment);
            next();
            if (!labels_.contains(label))
                labels_.insert(label, int(out_.size()));
            Statement();
            return;
        }
        // An empty statement compiles to nothing.
        if (atStatementEnd())
            return;
        if (isKeyword("BEGIN")) {
            next();
            StatementList();
            if (!isKeyword("END"))
                fail(TrpScriptFault::swSemicolonOrEnd);
            next();
        } else if (isKeyword("IF")) {
            next();
            const QString condition = Expression();
            if (!isKeyword("THEN"))
                fail(TrpScriptFault::swThen);
            next();
            const int jump = put(TrpInterpretator::JumpLine(kJumpIfFalse, 0, condition));
            Statement();
            // The inner Statement takes any ELSE first, so an ELSE belongs to the nearest IF.
            if (isKeyword("ELSE")) {
                next();
                const int skip = put(TrpInterpretator::JumpLine(kJump, 0));
                patch(jump, int(out_.size()));
                Statement();
                patch(skip, int(out_.size()));
            } else {
                patch(jump, int(out_.size()));
            }
        } else if (isKeyword("WHILE")) {
            next();
            // Expression emits no lines, so test is the index the jump-if-false line gets; the
            // loop's back jump lands on the test again.
            const int test = int(out_.size());
            const QString condition = Expression();
            if (!isKeyword("DO"))
                fail(TrpScriptFault::swDo);
            next();
            const int jump = put(TrpInterpretator::JumpLine(kJumpIfFalse, 0, condition));
            Statement();
            put(TrpInterpretator::JumpLine(kJump, test));
            patch(jump, int(out_.size()));
        } else if (isKeyword("REPEAT")) {
            next();
            const int start = int(out_.size());
            StatementList();
            if (!isKeyword("UNTIL"))
                fail(TrpScriptFault::swSemicolonOrUntil);
            next();
            // The jump goes back while the condition is false, so the body runs once at least and
            // stops when UNTIL's condition holds.
            put(TrpInterpretator::JumpLine(kJumpIfFalse, start, Expression()));
        } else if (isKeyword("GOTO")) {
            next();
            if (tok_.kind != Tok::Number)
                fail(TrpScriptFault::swLabelNumber);
            // Target 0 stays until Program fills it in from the label text.
            gotos_.emplace_back(put(TrpInterpretator::JumpLine(kJump, 0)), tok_.text);
            next();
        } else if (tok_.kind == Tok::Name && !isKeyword()) {
            AssignmentOrCall();
        } else {
            fail(TrpScriptFault::swSemicolonOrEnd);
        }
    }

    void AssignmentOrCall()
    {
        const QString name = tok_.text;
        next();
        if (isSymbol(":=")) {
            next();
            // Stored as "name expression"; DoScript splits it again at the first blank.
            put(name + QLatin1Char(' ') + Expression());
        } else if (isSymbol("[")) {
            next();
            const QString index = Expression();
            if (!isSymbol("]"))
                fail(TrpScriptFault::swCloseBracket);
            next();
            if (!isSymbol(":="))
                fail(TrpScriptFault::swAssignment);
            next();
            const QString value = Expression();
            // An indexed assignment becomes a call of SETARRAY with name, index and value.
            put(QChar(kCall) + QStringLiteral("SETARRAY(%1, %2, %3)").arg(name, index, value));
        } else if (isSymbol("(")) {
            put(QChar(kCall) + name + Parameters());
        } else if (atStatementEnd()) {
            // A bare name as a statement is called with the single argument 0.
            put(QChar(kCall) + name + QStringLiteral("(0)"));
        } else {
            fail(TrpScriptFault::swAssignment);
        }
    }

    // ---- expressions: checked for shape and rebuilt as text for the parser ----
    QString Expression()
    {
        // Operands and operators are joined left to right with single blanks, for example "a+b*2"
        // gives "a + b * 2"; precedence is not handled here.
        QString e;
        for (;;) {
            e += Operand();
            if (const QString op = BinaryOperator(); !op.isEmpty()) {
                e += QLatin1Char(' ') + op + QLatin1Char(' ');
                next();
            } else {
                return e;
            }
        }
    }

    QString BinaryOperator() const
    {
        // isSymbol compares the whole token, so the "<" entry never matches a "<=" token.
        static const char* const symbols[] = {"+", "-", "*", "/", "<", ">", "=", "<=", ">=", "<>"};
        for (const char* s : symbols)
            if (isSymbol(s))
                return tok_.text;
        if (isKeyword("AND") || isKeyword("OR") || isKeyword("MOD"))
            return tok_.text;
        return QString();
    }

    QString Operand()
    {
        QString e;
        // Prefix operators.
        while (isSymbol("-") || isSymbol("+") || isKeyword("NOT") || isKeyword("INT") || isKeyword("FRAC") ||
               isKeyword("STR") || isKeyword("ROUND")) {
            // Example: "-round(x)" becomes "- round (x)", each prefix word kept as written and
            // followed by a blank.
            e += tok_.text + QLatin1Char(' ');
            next();
        }
        if (tok_.kind == Tok::Number || tok_.kind == Tok::String) {
            e += tok_.text;
            next();
        } else if (tok_.kind == Tok::Name && !isKeyword()) {
            e += tok_.text;
            next();
            if (isSymbol("("))
                e += Parameters();
        } else if (isSymbol("(")) {
            next();
            e += QLatin1Char('(') + Expression();
            if (!isSymbol(")"))
                fail(TrpScriptFault::swCloseParenthesis);
            next();
            e += QLatin1Char(')');
        } else if (isSymbol("[")) {
            // A bracketed variable is handed over as written.
            int p = tok_.pos;
            // p is expected to end just past the closing "]"; otherwise the fault is put at the
            // script's final newline, that is at the end of its last line.
            const QString inner = GetBrackedVariable(text_, p);
            if (p > text_.size() || text_[p - 1] != u']') {
                tok_.pos = int(text_.size()) - 1;
                fail(TrpScriptFault::swCloseBracket);
            }
            // The tokenizer starts again after the brackets, so nothing inside them is read as
            // tokens.
            pos_ = p;
            next();
            e += QLatin1Char('[') + inner + QLatin1Char(']');
        } else {
            // A condition or a value left out: the script would run with nothing to test.
            fail(TrpScriptFault::swExpression);
        }
        return e;
    }

    // At "(": "(" p1, p2, ... ")".
    QString Parameters()
    {
        // Example: "f(a, b+1)" gives "(a, b + 1)" and "f()" gives "()".
        QString e = QStringLiteral("(");
        next();
        if (isSymbol(")")) {
            next();
            return e + QLatin1Char(')');
        }
        for (;;) {
            e += Expression();
            if (isSymbol(")")) {
                next();
                return e + QLatin1Char(')');
            }
            if (!isSymbol(","))
                fail(TrpScriptFault::swCommaOrClose);
            e += QStringLiteral(", ");
            next();
        }
    }

    QStringList& out_;
    QString text_;
    std::vector<int> lineStarts_;
    int pos_ = 0;
    Token tok_;
    QHash<QString, int> labels_;
    std::vector<std::pair<int, QString>> gotos_;
};

// A condition is false when its value is 0 (comparisons give 1 or 0); an empty value is false too.
bool isFalse(const QVariant& v)
{
    // An invalid or null value and a string of blanks are false; otherwise the value from
    // rpVarToFloat decides, so 0 is false and 1 is true.
    if (!v.isValid() || v.isNull())
        return true;
    if (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty())
        return true;
    return rpVarToFloat(v) == 0;
}

} // namespace

// ---- interpreter --------------------------------------------------------------------------------------

TrpInterpretator::TrpInterpretator(TrpParser* parser) : Parser(parser ? parser : &rpTheParser()) {}

// These base hooks do nothing: names are not looked up, assignments are dropped, functions give
// nothing, and Stopped never ends a script.
void TrpInterpretator::GetValue(const QString&, QVariant&) {}
bool TrpInterpretator::Stopped()
{
    return false;
}
void TrpInterpretator::SetValue(const QString&, const QVariant&) {}
void TrpInterpretator::DoFunction(const QString&, const QVariant&, const QVariant&, const QVariant&, QString&) {}

void TrpInterpretator::OuterGetValue(const QString& name, QVariant& value)
{
    // Passes the call on to the parser's callback saved by the outermost DoScript; with none
    // saved, value is left as it was.
    if (outerGetValue_)
        outerGetValue_(name, value);
}

void TrpInterpretator::OuterFunction(const QString& name, const QVariant& p1, const QVariant& p2, const QVariant& p3,
                                     QString& value)
{
    if (outerFunction_)
        outerFunction_(name, p1, p2, p3, value);
}

// Example: target 300 is stored as characters 44 and 1, which JumpTarget reads back as 44 | 1 << 8
// = 300; only the low 16 bits of a target are kept.
QString TrpInterpretator::JumpLine(char16_t code, int target, const QString& condition)
{
    QString line;
    line += QChar(code);
    line += QChar(char16_t(target & 0xFF));
    line += QChar(char16_t((target >> 8) & 0xFF));
    return line + condition;
}

int TrpInterpretator::JumpTarget(const QString& line)
{
    // A line too short to hold a target gives 0.
    if (line.size() < 3)
        return 0;
    return int(line[1].unicode() & 0xFF) | int(line[2].unicode() & 0xFF) << 8;
}

// The fault's text is appended to memoErr; memoTo is then left empty by CompileScript.
void TrpInterpretator::PrepareScript(const QStringList& memoFrom, QStringList& memoTo, QStringList& memoErr)
{
    TrpScriptFault fault;
    if (!CompileScript(memoFrom, memoTo, fault))
        memoErr.append(rpScriptFaultText(fault));
}

bool TrpInterpretator::CompileScript(const QStringList& memoFrom, QStringList& memoTo, TrpScriptFault& fault)
{
    // Cleared first so the list holds only this script's output.
    memoTo.clear();
    Compiler compiler(memoFrom, memoTo);
    try {
        compiler.Program();
    } catch (const CompileError& e) {
        // A half-compiled list (jumps not yet patched) must never run.
        memoTo.clear();
        // The fault's View stays empty; only line, column and wanted thing are filled in.
        fault = compiler.Fault(e);
        return false;
    }
    return true;
}

QString rpScriptFaultText(const TrpScriptFault& fault)
{
    QString wanted;
    switch (fault.Wanted) {
    case TrpScriptFault::swSemicolonOrEnd: wanted = QString::fromUtf8("Здесь требуется \";\" или \"end\""); break;
    case TrpScriptFault::swThen: wanted = QString::fromUtf8("Здесь требуется \"then\""); break;
    case TrpScriptFault::swSemicolonOrUntil: wanted = QString::fromUtf8("Здесь требуется \";\" или \"until\""); break;
    case TrpScriptFault::swDo: wanted = QString::fromUtf8("Здесь требуется \"do\""); break;
    case TrpScriptFault::swLabelNumber: wanted = QString::fromUtf8("Метка в goto должна быть числом"); break;
    case TrpScriptFault::swAssignment: wanted = QString::fromUtf8("Здесь требуется \":=\""); break;
    case TrpScriptFault::swCloseParenthesis: wanted = QString::fromUtf8("Здесь требуется \")\""); break;
    case TrpScriptFault::swCloseBracket: wanted = QString::fromUtf8("Здесь требуется \"]\""); break;
    case TrpScriptFault::swCommaOrClose: wanted = QString::fromUtf8("Здесь требуется \",\" или \")\""); break;
    case TrpScriptFault::swExpression: wanted = QString::fromUtf8("Здесь требуется выражение"); break;
    case TrpScriptFault::swShorter:
        wanted = QString::fromUtf8("Сценарий длиннее %1 строк после компиляции").arg(rplimits::ScriptLines);
        break;
    }
    // The message puts line and column first, then the text for the wanted thing; the swShorter
    // text also names the line limit.
    return QStringLiteral("Строка %1/%2: ").arg(fault.Line).arg(fault.Column) + wanted;
}

void TrpInterpretator::DoScript(const QStringList& memo)
{
    if (memo.isEmpty())
        return;
    // While scripts run the parser asks the interpreter; its own callbacks come back when the outermost
    // script ends, also when it ends by an error.
    if (running_++ == 0) {
        // Saved and replaced only on the outermost call; a script run from inside another's
        // callback finds the interpreter's hooks already in place.
        outerGetValue_ = Parser->OnGetValue;
        outerFunction_ = Parser->OnFunction;
        Parser->OnGetValue = [this](const QString& name, QVariant& value) { GetValue(name, value); };
        Parser->OnFunction = [this](const QString& name, const QVariant& p1, const QVariant& p2, const QVariant& p3,
                                    QString& value) { DoFunction(name, p1, p2, p3, value); };
    }
    // The parser pointer is captured on entry, so the callbacks go back to the parser they were
    // taken from even if Parser changes during the run.
    const rtl::TScopeGuard hooksBack([this, parser = Parser] {
        if (--running_ > 0)
            return;
        parser->OnGetValue = std::move(outerGetValue_);
        parser->OnFunction = std::move(outerFunction_);
        outerGetValue_ = nullptr;
        outerFunction_ = nullptr;
    });
    int i = 0;
    // Stopped is asked on steps 64, 128 and so on; the run ends when the index reaches or passes
    // the last line, which is where an unset goto label and a jump past the end both lead.
    for (unsigned step = 1; i < memo.size(); ++step) {
        // Now and then the script asks whether it is to stop: a loop that never ends is ended so.
        if (step % kLinesBetweenLooks == 0 && Stopped())
            return;
        const QString& line = memo[i];
        // An empty line has code 0 and goes to the default case, where it is skipped.
        const char16_t code = line.isEmpty() ? 0 : line[0].unicode();
        switch (code) {
        case kJumpIfFalse:
            // The condition starts after the code and the two target characters.
            i = isFalse(Parser->Calc(line.mid(3))) ? JumpTarget(line) : i + 1;
            break;
        case kJump:
            i = JumpTarget(line);
            break;
        case kCall:
            // A call is calculated only for its effects; its result is thrown away.
            Parser->Calc(line.mid(1));
            ++i;
            break;
        default: {
            const int blank = int(line.indexOf(QLatin1Char(' ')));
            // The name ends at the first blank; a line with no blank, or one starting with a
            // blank, assigns nothing.
            if (blank > 0)
                SetValue(line.left(blank), Parser->Calc(line.mid(blank + 1)));
            ++i;
            break;
        }
        }
    }
}
