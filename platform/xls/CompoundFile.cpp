/*
 * Reads an OLE compound file through libgsf into a flat list of streams, and writes such a list
 * back as a new compound file. Storages get no entries of their own: each stream carries its
 * storage path joined by '/', such as "Dir/Sub/Data", and writing builds the storages again from
 * those paths. Library objects are held by GPtr so that every early return releases them, and each
 * entry point first runs initGsf.
 */
#include "platform/xls/CompoundFile.h"

#include "platform/rtl/WholeFile.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include <map>
#include <memory>
#include <mutex>

namespace xls {
namespace {

// Deleter for GPtr: it drops one GObject reference and does nothing for null, so a call that
// returned null can be held like any other.
struct Unref {
    void operator()(gpointer p) const
    {
        if (p)
            g_object_unref(p);
    }
};
template <class T> using GPtr = std::unique_ptr<T, Unref>;

// gsf_init runs once per process, even when several threads read or write at the same time.
void initGsf()
{
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
}

// Frees err and returns its message; a null err, or one without a message, gives fallback instead.
std::string takeError(GError* err, const std::string& fallback)
{
    if (!err)
        return fallback;
    std::string text = err->message ? err->message : fallback;
    g_error_free(err);
    return text;
}

// total: the size of the whole file, which no stream in it can pass.
bool readTree(GsfInfile* dir, const std::string& prefix, gsf_off_t total, std::vector<CompoundStream>& streams, std::string& error)
{
    const int n = gsf_infile_num_children(dir);
    for (int i = 0; i < n; ++i) {
        const char* name = gsf_infile_name_by_index(dir, i);
        GPtr<GsfInput> child(gsf_infile_child_by_index(dir, i));
        if (!child || !name) {
            error = "unreadable entry in the container";
            return false;
        }
        const std::string path = prefix.empty() ? name : prefix + "/" + name;
        // A child that reports zero or more children is walked as a storage and adds only its
        // streams, so an empty storage leaves no entry; a negative count marks a stream.
        if (GSF_IS_INFILE(child.get()) && gsf_infile_num_children(GSF_INFILE(child.get())) >= 0) {
            if (!readTree(GSF_INFILE(child.get()), path, total, streams, error))
                return false;
            continue;
        }
        CompoundStream s;
        s.path = path;
        const gsf_off_t size = gsf_input_size(child.get());
        // Bounding each size by the whole file keeps a corrupt size from making an allocation
        // larger than the file itself.
        if (size < 0 || size > total) {
            error = "unreadable stream " + path + (size > total ? ": larger than the file" : "");
            return false;
        }
        s.data.resize(size_t(size));
        // On any failure the function returns at once; streams then holds the ones read before it.
        if (size > 0 && !gsf_input_read(child.get(), size_t(size), s.data.data())) {
            error = "stream " + path + " ends early";
            return false;
        }
        streams.push_back(std::move(s));
    }
    return true;
}

} // namespace

bool ReadCompoundFile(const std::string& file, std::vector<CompoundStream>& streams, std::string& error)
{
    initGsf();
    // A failed read leaves no stream from an earlier call in the list.
    streams.clear();
    GError* err = nullptr;
    GPtr<GsfInput> input(gsf_input_stdio_new(file.c_str(), &err));
    if (!input) {
        error = takeError(err, "cannot open " + file);
        return false;
    }
    GPtr<GsfInfile> ole(gsf_infile_msole_new(input.get(), &err));
    if (!ole) {
        error = takeError(err, "not a compound file");
        return false;
    }
    // The file's own size bounds every stream that readTree accepts.
    return readTree(ole.get(), std::string(), gsf_input_size(input.get()), streams, error);
}

bool WriteCompoundFile(const std::string& file, const std::vector<CompoundStream>& streams, std::string& error)
{
    initGsf();
    // Made in memory, then written whole beside the target and renamed over it.
    GPtr<GsfOutput> sink(gsf_output_memory_new());
    // A null container sets ok false, so the loop below writes nothing and only the cleanup runs.
    GPtr<GsfOutfile> ole(gsf_outfile_msole_new(sink.get()));
    bool ok = bool(ole);
    if (!ok)
        error = "cannot start the container";
    // Storages by path; the root is the container itself. Children must be closed before their parents.
    std::map<std::string, GsfOutfile*> storages;
    std::vector<GsfOutput*> opened;
    // A generic lambda that takes itself as self to recurse to the parent path. A storage is made
    // after its parent and pushed to opened then, so for "A/B/x" opened becomes [A, A/B] and the
    // reverse loop closes A/B before A; storages keeps one storage per path, so two streams in "A"
    // share it.
    auto storage = [&](const std::string& path, auto& self) -> GsfOutfile* {
        if (path.empty())
            return ole.get();
        if (auto it = storages.find(path); it != storages.end())
            return it->second;
        const size_t slash = path.rfind('/');
        GsfOutfile* parent = self(slash == std::string::npos ? std::string() : path.substr(0, slash), self);
        if (!parent)
            return nullptr;
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        GsfOutput* dir = gsf_outfile_new_child(parent, name.c_str(), TRUE);
        if (!dir)
            return nullptr;
        opened.push_back(dir);
        return storages[path] = GSF_OUTFILE(dir);
    };
    for (const CompoundStream& s : streams) {
        if (!ok)
            break;
        const size_t slash = s.path.rfind('/');
        GsfOutfile* parent = storage(slash == std::string::npos ? std::string() : s.path.substr(0, slash), storage);
        const std::string name = slash == std::string::npos ? s.path : s.path.substr(slash + 1);
        GsfOutput* out = parent ? gsf_outfile_new_child(parent, name.c_str(), FALSE) : nullptr;
        if (!out) {
            error = "cannot create stream " + s.path;
            ok = false;
            break;
        }
        // An empty stream skips the write but is still closed, so it is stored with size 0.
        ok = (s.data.empty() || gsf_output_write(out, s.data.size(), s.data.data())) && gsf_output_close(out);
        if (!ok)
            error = "cannot write stream " + s.path;
        g_object_unref(out);
    }
    // Every storage is closed and released even after a failure; only the first error stays in
    // error.
    for (auto it = opened.rbegin(); it != opened.rend(); ++it) {
        if (!gsf_output_close(*it) && ok) {
            ok = false;
            error = "cannot close a storage";
        }
        g_object_unref(*it);
    }
    // Closing the container closes the sink under it.
    if (ole && !gsf_output_close(GSF_OUTPUT(ole.get())) && ok) {
        ok = false;
        error = "cannot finish the container";
    }
    // Covers the case where no container was made, so nothing closed the sink above it.
    if (!gsf_output_is_closed(sink.get()) && !gsf_output_close(sink.get()) && ok)
        ok = false;
    if (ok && gsf_output_error(sink.get())) {
        const GError* e = gsf_output_error(sink.get());
        error = e->message ? e->message : "cannot write " + file;
        ok = false;
    }
    if (!ok)
        return false;
    // The bytes are copied out of the memory sink before the GPtr releases it on return.
    auto* memory = GSF_OUTPUT_MEMORY(sink.get());
    const QByteArray bytes(reinterpret_cast<const char*>(gsf_output_memory_get_bytes(memory)),
                           qsizetype(gsf_output_size(sink.get())));
    QString why;
    if (!rtl::WriteWholeFile(QString::fromStdString(file), bytes, &why)) {
        error = why.toStdString();
        return false;
    }
    return true;
}

} // namespace xls
