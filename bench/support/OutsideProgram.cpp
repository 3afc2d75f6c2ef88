/*
 * Drives an X server from outside the tested program and prepares and runs that program in a
 * temporary folder. XDisplay keeps one xcb connection that watches every top-level window with a
 * DAMAGE object, types keys through XTEST after giving missing keysyms a spare keycode, and
 * answers window questions (owner, title, focus, frame). Pump drains the event queue, keeps the
 * watched set in step with creations, reparentings and destructions, and stamps each damage with
 * the local clock; Settle builds on Pump to wait for quiet. OutsideProgram copies the program and
 * a journal into its temporary folder, writes its settings and operators' store, starts it, and
 * reads its processor time and file reads from /proc.
 */
#include "bench/support/OutsideProgram.h"

#include "app/ProgParam.h"
#include "platform/rtl/CodePage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace benchfx {

namespace {

// Keysym value for an empty slot in the keyboard map; a key is free only when every level holds
// this.
constexpr std::uint32_t kNoSymbol = 0;

// The capital of a small Cyrillic letter's keysym, for the key's shifted level.
std::uint32_t shifted(std::uint32_t keysym)
{
    // Worked example: 0x6c1 becomes 0x6e1 here, and 'q' becomes 'Q' below; any other keysym is
    // returned unchanged, so both levels get the same symbol.
    if (keysym >= 0x6c0 && keysym <= 0x6df)
        return keysym + 0x20;
    if (keysym >= 'a' && keysym <= 'z')
        return keysym - 0x20;
    return keysym;
}

// Owns one xcb reply and frees it on scope exit; free of a null reply does nothing, so a failed
// request needs no special case.
template <class Reply>
struct Freed {
    Reply* p;
    ~Freed() { std::free(p); }
    Reply* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};
template <class Reply>
Freed<Reply> freed(Reply* p)
{
    return {p};
}

} // namespace

XDisplay::XDisplay()
{
    // A null display name makes xcb use DISPLAY; on any failure error_ is set and every later
    // member keeps its default.
    c_ = xcb_connect(nullptr, nullptr);
    if (!c_ || xcb_connection_has_error(c_)) {
        error_ = QStringLiteral("no X server (DISPLAY)");
        return;
    }
    // Only the first screen's root is used; all watching, tree walks and focus checks are relative
    // to it.
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c_, &xcb_damage_id);
    const xcb_query_extension_reply_t* test = xcb_get_extension_data(c_, &xcb_test_id);
    if (!damage || !damage->present || !test || !test->present) {
        error_ = QStringLiteral("the X server lacks DAMAGE or XTEST");
        return;
    }
    // DAMAGE events arrive numbered from this base, so Pump compares against damageEvent_ +
    // XCB_DAMAGE_NOTIFY.
    damageEvent_ = damage->first_event;
    // The version is asked once, and the reply waited for and discarded, before any damage object
    // is created.
    std::free(xcb_damage_query_version_reply(c_, xcb_damage_query_version(c_, 1, 1), nullptr));
    // Every new top-level window (the program's, or a window manager's frame around one) is watched as it comes,
    // and a window put in a frame no longer (its repaints are the frame's).
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // The root is selected before the existing children are listed, so a window made in between
    // arrives as a CreateNotify; watch ignores it if it was also listed.
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
    watchTopLevels();
    const xcb_setup_t* setup = xcb_get_setup(c_);
    firstKeycode_ = setup->min_keycode;
    lastKeycode_ = setup->max_keycode;
}

XDisplay::~XDisplay()
{
    if (c_)
        xcb_disconnect(c_);
}

void XDisplay::watch(std::uint32_t window)
{
    // One damage object per window: a second watch of the same window, e.g. from both the tree
    // query and its CreateNotify, does nothing.
    if (damages_.count(window))
        return;
    const std::uint32_t damage = xcb_generate_id(c_);
    // Raw rectangles: every drawn rectangle is reported as its own event, and each one moves
    // lastDamage_ forward.
    xcb_damage_create(c_, damage, window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    damages_[window] = damage;
}

void XDisplay::watchTopLevels()
{
    // No tree reply means nothing is watched yet; new windows are still picked up later by Pump.
    const auto tree = freed(xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr));
    if (!tree)
        return;
    const xcb_window_t* children = xcb_query_tree_children(tree.p);
    for (int i = 0; i < xcb_query_tree_children_length(tree.p); ++i)
        watch(children[i]);
    xcb_flush(c_);
}

bool XDisplay::MapKeysyms(const std::vector<std::uint32_t>& keysyms)
{
    // Worked example: keycodes 8 to 255 give a count of 248 keys, each with keysyms_per_keycode
    // columns in syms.
    const int count = lastKeycode_ - firstKeycode_ + 1;
    const auto map = freed(xcb_get_keyboard_mapping_reply(c_, xcb_get_keyboard_mapping(c_, firstKeycode_, count), nullptr));
    if (!map)
        return false;
    const int per = map->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.p);
    // A key counts as used when any of its levels holds a symbol; only wholly empty keys are given
    // new keysyms.
    std::vector<bool> used(count);
    for (int k = 0; k < count; ++k)
        for (int j = 0; j < per; ++j)
            used[k] = used[k] || syms[k * per + j] != kNoSymbol;
    // Keysyms already given a keycode, by an earlier call or earlier in this list, are skipped, so
    // duplicates cost nothing.
    for (std::uint32_t keysym : keysyms) {
        if (keycodes_.count(keysym))
            continue;
        // Unshifted on a key of its own first: no modifier is then needed to type it.
        for (int k = 0; k < count && !keycodes_.count(keysym); ++k)
            if (syms[k * per] == keysym)
                keycodes_[keysym] = std::uint8_t(firstKeycode_ + k);
        if (keycodes_.count(keysym))
            continue;
        int free = -1;
        // Empty keys are taken from the highest keycode down, and keycode 8 and below are never
        // taken; with no empty key left the call fails, leaving earlier keysyms mapped.
        for (int k = count - 1; k >= 0 && free < 0; --k)
            if (!used[k] && firstKeycode_ + k > 8)
                free = k;
        if (free < 0)
            return false;
        used[free] = true;
        std::vector<xcb_keysym_t> levels(per, kNoSymbol);
        levels[0] = keysym;
        // Level 1 gets the capital when the keyboard has a second column, so a shifted press still
        // yields a matching letter.
        if (per > 1)
            levels[1] = shifted(keysym);
        xcb_change_keyboard_mapping(c_, 1, std::uint8_t(firstKeycode_ + free), std::uint8_t(per), levels.data());
        keycodes_[keysym] = std::uint8_t(firstKeycode_ + free);
    }
    // The server has taken the new map before anything is started that reads it.
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    return true;
}

void XDisplay::Tap(std::uint32_t keysym)
{
    // A keysym that MapKeysyms never placed is sent as keycode 0.
    const std::uint8_t key = keycodes_.count(keysym) ? keycodes_[keysym] : 0;
    xcb_test_fake_input(c_, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c_, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c_);
}

void XDisplay::Type(const std::vector<std::uint32_t>& keysyms)
{
    for (std::uint32_t k : keysyms)
        Tap(k);
}

std::uint32_t XDisplay::atom(const char* name)
{
    // Each call is a round trip to the server; an atom that cannot be interned comes back as 0.
    const auto reply = freed(xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : 0;
}

QString XDisplay::text(std::uint32_t window, std::uint32_t property, std::uint32_t type)
{
    // At most 1024 four-byte units are read, so a longer title is cut off; a property of another
    // type gives an empty string.
    const auto reply =
        freed(xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, property, type, 0, 1024), nullptr));
    if (!reply || reply->type != type)
        return {};
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.p));
    return QString::fromUtf8(bytes, xcb_get_property_value_length(reply.p));
}

QString XDisplay::Title(std::uint32_t window)
{
    return text(window, atom("_NET_WM_NAME"), atom("UTF8_STRING"));
}

std::uint32_t XDisplay::WindowOf(int pid, const QString& title)
{
    const std::uint32_t pidAtom = atom("_NET_WM_PID");
    // The program's own top-level windows are the root's children, or (under a window manager) a frame's.
    std::vector<xcb_window_t> level{root_};
    // Breadth-first over at most three levels below the root: root children, a frame's children,
    // and one level more.
    for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
        std::vector<xcb_window_t> next;
        for (xcb_window_t parent : level) {
            const auto tree = freed(xcb_query_tree_reply(c_, xcb_query_tree(c_, parent), nullptr));
            if (!tree)
                continue;
            const xcb_window_t* children = xcb_query_tree_children(tree.p);
            for (int i = 0; i < xcb_query_tree_children_length(tree.p); ++i) {
                const xcb_window_t w = children[i];
                const auto owner = freed(xcb_get_property_reply(
                    c_, xcb_get_property(c_, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
                // A window carrying this pid is the answer only if its title matches; otherwise it
                // is neither returned nor descended into.
                if (owner && owner->type == XCB_ATOM_CARDINAL && xcb_get_property_value_length(owner.p) == 4 &&
                    *static_cast<const std::uint32_t*>(xcb_get_property_value(owner.p)) == std::uint32_t(pid)) {
                    if (Title(w).contains(title))
                        return w;
                } else {
                    // Windows without the pid, or owned by another process, are searched one level
                    // deeper, which reaches a program window inside a frame.
                    next.push_back(w);
                }
            }
        }
        level = std::move(next);
    }
    return 0;
}

bool XDisplay::Viewable(std::uint32_t window)
{
    const auto a = freed(xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr));
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool XDisplay::HasFocus(std::uint32_t window)
{
    const auto focus = freed(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    if (!focus)
        return false;
    // Walks from the focused window up through its parents; focus at None, the root or PointerRoot
    // means no window of ours.
    for (xcb_window_t w = focus->focus; w != XCB_NONE && w != root_ && w != XCB_INPUT_FOCUS_POINTER_ROOT;) {
        if (w == window)
            return true;
        const auto tree = freed(xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr));
        if (!tree)
            return false;
        w = tree->parent;
    }
    return false;
}

std::uint32_t XDisplay::TopLevelOf(std::uint32_t window)
{
    // The root's parent is None, so asking for the root itself, or a window whose tree cannot be
    // read, gives 0.
    for (xcb_window_t w = window; w != XCB_NONE;) {
        const auto tree = freed(xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr));
        if (!tree)
            return 0;
        if (tree->parent == root_)
            return w;
        w = tree->parent;
    }
    return 0;
}

void XDisplay::Focus(std::uint32_t window)
{
    // If the window goes away, focus reverts to its parent.
    xcb_set_input_focus(c_, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    xcb_flush(c_);
}

void XDisplay::Pump(Clock::time_point until)
{
    for (;;) {
        xcb_flush(c_);
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
            // The top bit marks events sent by another client; masking it lets those be handled
            // the same way.
            const std::uint8_t type = e->response_type & 0x7f;
            if (type == damageEvent_ + XCB_DAMAGE_NOTIFY) {
                const auto* d = reinterpret_cast<xcb_damage_notify_event_t*>(e);
                lastDamage_ = Clock::now();
                if (onDamage)
                    onDamage({lastDamage_, d->drawable, d->area.x, d->area.y, d->area.width, d->area.height});
            } else if (type == XCB_CREATE_NOTIFY) {
                const auto* n = reinterpret_cast<xcb_create_notify_event_t*>(e);
                if (n->parent == root_)
                    watch(n->window);
            } else if (type == XCB_REPARENT_NOTIFY) {
                // A window manager's frame takes the window in: the frame is watched, and holds its repaints.
                const auto* n = reinterpret_cast<xcb_reparent_notify_event_t*>(e);
                // Reparented to the root the window is watched again; reparented into a frame, its
                // damage object is destroyed and the frame's reports stand for it.
                if (n->parent == root_) {
                    watch(n->window);
                } else if (const auto d = damages_.find(n->window); d != damages_.end()) {
                    xcb_damage_destroy(c_, d->second);
                    damages_.erase(d);
                }
            } else if (type == XCB_DESTROY_NOTIFY) {
                // Only the map entry is dropped.
                damages_.erase(reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window);
            }
            std::free(e);
        }
        if (xcb_connection_has_error(c_))
            return;
        const auto now = Clock::now();
        if (now >= until)
            return;
        // When the queue is empty and time remains, sleeps on the connection's socket until data
        // arrives or the deadline passes, then drains again.
        pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - now).count();
        // Worked example: 1,234,567 µs left becomes 1 s plus 234,567,000 ns.
        const timespec wait{time_t(left / 1000000), long(left % 1000000) * 1000};
        ::ppoll(&p, 1, &wait, nullptr);
    }
}

bool XDisplay::Settle(std::chrono::milliseconds still, Clock::time_point limit)
{
    const auto from = Clock::now();
    for (;;) {
        // Quiet is measured from the later of the call and the last damage, so at least `still`
        // passes after the call even if the screen was already calm.
        const auto quietFrom = std::max(from, lastDamage_);
        const auto now = Clock::now();
        if (now - quietFrom >= still)
            return true;
        if (now >= limit)
            return false;
        // Pumps to the moment quiet would be reached; a damage in between moves quietFrom forward
        // and the loop waits again. Worked example: still 200 ms, damage at 50 ms pumps until 250
        // ms.
        Pump(std::min(quietFrom + still, limit));
    }
}

OutsideProgram::OutsideProgram(const QString& program, const QString& journal)
{
    const QString appDir = dir_.path();
    // Everything lives under the temporary dir_, which is removed with the object.
    program_ = appDir + QStringLiteral("/velt");
    work_ = appDir + QStringLiteral("/MyDocuments");
    QDir(work_).mkpath(QStringLiteral("DATABASE"));
    // The program finds MyDocuments beside its own file: a copy of it stands in this folder.
    if (!QFile::copy(program, program_))
        error_ = QStringLiteral("cannot copy ") + program;
    // The copy is made executable for the owner only.
    QFile(program_).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QDir source(journal + QStringLiteral("/DATABASE"));
    for (const QString& name : source.entryList(QDir::Files))
        if (!QFile::copy(source.filePath(name), work_ + QStringLiteral("/DATABASE/") + name))
            error_ = QStringLiteral("cannot copy the journal's ") + name;
    // The settings an installation delivers, with its one operator remembered; no instrument type chosen, so
    // no driver reads a port meanwhile. Names in cp1251, as the program keeps them.
    const QString name = QStringLiteral("ОПЕРАТОР");
    const QByteArray oper = rtl::toCp1251(name);
    QFile ini(work_ + QStringLiteral("/VELT.ini"));
    // Failure to open the settings file leaves error_ unchanged; only the copies and the
    // operators' store report errors.
    if (ini.open(QIODevice::WriteOnly))
        ini.write("[Methods]\r\nAppType=default_mp\r\nVideo=0\r\nJpegQuality=75\r\nProgUseOnlyForAlkozamok=0\r\nOperator=" +
                  oper +
                  "\r\n\r\n[WindowState]\r\nwsMaximized=0\r\n\r\n"
                  "[SizeTable]\r\nDATA_IZM=125\r\nFIO=560\r\nIZM=100\r\nIZM_AIR=110\r\nPRIBOR=50\r\n\r\n"
                  "[Device_000]\r\nTypeDev=\r\n");
    // The operators' store: that operator, password "1111".
    TProgParam operators;
    // A nonzero result from either call sets error_; like every error here it is kept and Start
    // then refuses to run.
    if (operators.AddOper(name, QStringLiteral("1111")) != 0 ||
        operators.SaveToFile(work_ + QStringLiteral("/VELT.dat")) != 0)
        error_ = QStringLiteral("cannot write the operators' store: ") + operators.LastError();
    ::sync(); // the copies written out: their write-back would share the disk with the timed reads
}

OutsideProgram::~OutsideProgram()
{
    End();
}

bool OutsideProgram::Start()
{
    if (!error_.isEmpty())
        return false;
    sys::TChildProcess::Setup setup;
    // A runtime folder of its own: the single-instance lock there is this run's, whatever else runs the program.
    const QString runtime = dir_.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    // The runtime folder is readable, writable and searchable by the owner only.
    QFile(runtime).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setup.environment = QStringList{QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("XDG_RUNTIME_DIR=") + runtime,
                                    QStringLiteral("TMPDIR=") + runtime};
    setup.output = sys::TChildProcess::Channel::Discard;
    setup.errorsFile = dir_.filePath(QStringLiteral("errors.txt"));
    if (!child_.Start(program_, {}, setup)) {
        error_ = child_.ErrorText();
        return false;
    }
    // Gives the child's process-wide CPU clock, read later by Cpu; a failure here leaves the child
    // running, stopped by End.
    if (::clock_getcpuclockid(child_.Pid(), &clock_) != 0) {
        error_ = QStringLiteral("no processor clock of the program");
        return false;
    }
    return true;
}

void OutsideProgram::End()
{
    if (!child_.Running())
        return;
    child_.Terminate();
    // Waits up to 30 s after SIGTERM, then kills and waits up to 10 s more.
    if (!child_.WaitForEnd(30000)) {
        child_.Kill();
        child_.WaitForEnd(10000);
    }
}

ProcessorTime OutsideProgram::Cpu() const
{
    ProcessorTime t;
    timespec ts{};
    // If the clock cannot be read, process stays 0 rather than failing.
    if (::clock_gettime(clock_, &ts) == 0)
        t.process = double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
    // The task whose id equals the pid is the main thread; the first schedstat field is its time
    // on a processor in nanoseconds, e.g. 2,500,000,000 ns gives 2500 ms.
    const std::string stat = "/proc/" + std::to_string(child_.Pid()) + "/task/" + std::to_string(child_.Pid()) + "/schedstat";
    std::ifstream f(stat);
    double ns = 0;
    if (f >> ns)
        t.main = ns / 1e6;
    return t;
}

double OutsideProgram::ReadBytes() const
{
    // rchar counts bytes returned by read calls of any kind, cached or not; an unreadable file or
    // missing field gives 0.
    std::ifstream f("/proc/" + std::to_string(child_.Pid()) + "/io");
    std::string name;
    double value = 0;
    while (f >> name >> value)
        if (name == "rchar:")
            return value;
    return 0;
}

QString ProgramFile()
{
    const QByteArray given = qgetenv("VELT_PROGRAM");
    if (!given.isEmpty())
        return QString::fromLocal8Bit(given);
    // The path is resolved relative to the benchmark's own folder.
    return QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/velt")).absoluteFilePath();
}

} // namespace benchfx
