#pragma once
// The disk after a power cut, rebuilt from the log of PowerCutShim.cpp: what was synced before the
// cut is kept, what was not may be kept, lost or torn.
//
//   const powercut::Log log = powercut::ReadLog(logPath);
//   for (std::size_t cut = 0; cut <= log.ops.size(); ++cut)
//       for (int variant = 0; variant < powercut::kVariants; ++variant) {
//           const QString image = ...;   // an empty folder
//           powercut::Rebuild(log, cut, variant).Materialize(image);
//           ...look at the files in image, knowing powercut::MarksBefore(log, cut)...
//       }
//
// The model: a file's bytes and size are on the disk up to its last sync (fsync, fdatasync) before
// the cut; a name (a file made, linked, renamed or removed, a folder made) is on the disk once its
// folder was synced after it (a rename: both folders). What came later is the variant's choice:
// names are kept in the order they were made up to a point (a journal keeps them in order), or
// none, or all; each later write is kept, lost, torn (its first bytes kept) or a hole (the file
// grew, its bytes are zeros). An entry whose folder did not survive is lost with it.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace powercut {

struct Op {
    std::string kind;  // as in the log: "write", "sync", "rename", ...
    long id = 0;
    long long offset = 0, size = 0;
    std::string a, b;  // paths (a rename: from, to), or a mark's text
    std::string data;
};

struct Log {
    std::vector<Op> ops;  // after the files and folders that were there at the start
    std::vector<Op> initial;
};

inline Log ReadLog(const QString& path) {
    QFile file(path);
    Log log;
    if (!file.open(QIODevice::ReadOnly)) return log;
    const QByteArray bytes = file.readAll();
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', at);
        if (end < 0) break;
        const std::string line = bytes.mid(at, end - at).toStdString();
        at = end + 1;
        Op op;
        const std::size_t space = line.find(' ');
        op.kind = line.substr(0, space);
        std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
        const auto number = [&rest]() {
            const std::size_t next = rest.find(' ');
            const long long value = std::stoll(rest.substr(0, next));
            rest = next == std::string::npos ? std::string() : rest.substr(next + 1);
            return value;
        };
        if (op.kind == "write" || op.kind == "i-file") {
            op.id = static_cast<long>(number());
            if (op.kind == "write") op.offset = number();
            op.size = number();
            op.a = rest;
            op.data = bytes.mid(at, static_cast<qsizetype>(op.size)).toStdString();
            at += static_cast<qsizetype>(op.size);
        } else if (op.kind == "create" || op.kind == "link") {
            op.id = static_cast<long>(number());
            op.a = rest;
        } else if (op.kind == "truncate") {
            op.id = static_cast<long>(number());
            op.size = number();
        } else if (op.kind == "sync" || op.kind == "tmpfile") {
            op.id = static_cast<long>(number());
        } else if (op.kind == "rename") {
            const std::size_t tab = rest.find('\t');
            op.a = rest.substr(0, tab);
            op.b = rest.substr(tab + 1);
        } else {
            op.a = rest;  // mkdir, remove, sync-folder, i-folder, mark
        }
        (op.kind.rfind("i-", 0) == 0 ? log.initial : log.ops).push_back(std::move(op));
    }
    return log;
}

// The marks the process made before the cut.
inline std::vector<std::string> MarksBefore(const Log& log, std::size_t cut) {
    std::vector<std::string> marks;
    for (std::size_t i = 0; i < cut && i < log.ops.size(); ++i)
        if (log.ops[i].kind == "mark") marks.push_back(log.ops[i].a);
    return marks;
}

inline std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Name modes times content modes; the ones with a random part differ by cut and variant.
inline constexpr int kVariants = 12;

struct Disk {
    std::set<std::string> folders{"."};
    std::map<std::string, long> names;  // a file's name and its id
    std::map<long, std::string> contents;

    bool HasFolder(const std::string& path) const { return folders.count(path) != 0; }

    void Materialize(const QString& into) const {
        for (const std::string& folder : folders) QDir().mkpath(into + '/' + QString::fromStdString(folder));
        for (const auto& [name, id] : names) {
            QFile file(into + '/' + QString::fromStdString(name));
            if (!file.open(QIODevice::WriteOnly)) continue;
            const auto it = contents.find(id);
            if (it != contents.end()) file.write(it->second.data(), static_cast<qint64>(it->second.size()));
        }
    }

    // Applies a change of names; false when it cannot be (what it needs did not survive).
    void ApplyName(const Op& op) {
        if (op.kind == "create" || op.kind == "link") {
            if (HasFolder(ParentOf(op.a))) names[op.a] = op.id;
        } else if (op.kind == "mkdir") {
            if (HasFolder(ParentOf(op.a))) folders.insert(op.a);
        } else if (op.kind == "remove") {
            names.erase(op.a);
            const std::string prefix = op.a + "/";
            for (auto it = folders.begin(); it != folders.end();)
                it = (*it == op.a || it->rfind(prefix, 0) == 0) ? folders.erase(it) : std::next(it);
            for (auto it = names.begin(); it != names.end();)
                it = it->first.rfind(prefix, 0) == 0 ? names.erase(it) : std::next(it);
        } else if (op.kind == "rename") {
            if (!HasFolder(ParentOf(op.b))) return;
            if (const auto it = names.find(op.a); it != names.end()) {
                const long id = it->second;
                names.erase(it);
                names[op.b] = id;
            } else if (HasFolder(op.a)) {
                const std::string from = op.a + "/", to = op.b + "/";
                std::set<std::string> moved;
                for (auto f = folders.begin(); f != folders.end();) {
                    if (*f == op.a || f->rfind(from, 0) == 0) {
                        moved.insert(op.b + f->substr(op.a.size()));
                        f = folders.erase(f);
                    } else {
                        ++f;
                    }
                }
                folders.insert(moved.begin(), moved.end());
                std::map<std::string, long> movedNames;
                for (auto n = names.begin(); n != names.end();) {
                    if (n->first.rfind(from, 0) == 0) {
                        movedNames[to + n->first.substr(from.size())] = n->second;
                        n = names.erase(n);
                    } else {
                        ++n;
                    }
                }
                names.insert(movedNames.begin(), movedNames.end());
            }
        }
    }
};

enum class Keep { All, Lost, Torn, Hole };

inline void ApplyContent(std::string& bytes, const Op& op, Keep keep, std::mt19937& random) {
    if (keep == Keep::Lost) return;
    if (op.kind == "truncate") {
        bytes.resize(static_cast<std::size_t>(op.size), '\0');
        return;
    }
    const std::size_t at = static_cast<std::size_t>(op.offset), size = op.data.size();
    std::size_t kept = keep == Keep::All ? size : keep == Keep::Hole ? 0 : random() % (size + 1);
    if (bytes.size() < at + size) bytes.resize(at + size, '\0');  // the file grew (a hole where nothing came)
    bytes.replace(at, kept, op.data, 0, kept);
}

// One of kVariants disks a power cut just before log.ops[cut] may leave.
inline Disk Rebuild(const Log& log, std::size_t cut, int variant) {
    const std::vector<Op>& ops = log.ops;
    cut = std::min(cut, ops.size());
    // The last sync of each file and folder before the cut.
    std::map<long, std::size_t> fileSynced;
    std::map<std::string, std::size_t> folderSynced;
    std::size_t allSynced = 0;
    bool anyAll = false;
    for (std::size_t i = 0; i < cut; ++i) {
        if (ops[i].kind == "sync") fileSynced[ops[i].id] = i;
        if (ops[i].kind == "sync-folder") folderSynced[ops[i].a] = i;
        if (ops[i].kind == "sync-all") {
            allSynced = i;
            anyAll = true;
        }
    }
    const auto syncedAfter = [&](std::size_t i, auto& table, const auto& key) {
        if (anyAll && allSynced > i) return true;
        const auto it = table.find(key);
        return it != table.end() && it->second > i;
    };
    const auto isName = [](const Op& op) {
        return op.kind == "create" || op.kind == "link" || op.kind == "mkdir" || op.kind == "remove" ||
               op.kind == "rename";
    };
    const auto durableName = [&](std::size_t i) {
        const Op& op = ops[i];
        if (!syncedAfter(i, folderSynced, ParentOf(op.a))) return false;
        return op.kind != "rename" || syncedAfter(i, folderSynced, ParentOf(op.b));
    };

    std::mt19937 random(static_cast<unsigned>(cut * 7919 + static_cast<std::size_t>(variant)));
    const int nameMode = variant % 3;     // none, all, up to a point
    const int contentMode = variant / 3;  // lost, kept, holes, a mix
    std::size_t later = 0;
    for (std::size_t i = 0; i < cut; ++i)
        if (isName(ops[i]) && !durableName(i)) ++later;
    const std::size_t namesKept = nameMode == 0 ? 0 : nameMode == 1 ? later : random() % (later + 1);

    Disk disk;
    for (const Op& op : log.initial) {
        if (op.kind == "i-folder") disk.folders.insert(op.a);
        if (op.kind == "i-file") {
            disk.names[op.a] = op.id;
            disk.contents[op.id] = op.data;
        }
    }
    std::size_t laterSeen = 0;
    for (std::size_t i = 0; i < cut; ++i) {
        const Op& op = ops[i];
        if (op.kind == "tmpfile" || op.kind == "create") disk.contents.try_emplace(op.id);
        if (isName(op)) {
            if (durableName(i) || laterSeen++ < namesKept) disk.ApplyName(op);
        } else if (op.kind == "write" || op.kind == "truncate") {
            Keep keep = Keep::All;
            if (!syncedAfter(i, fileSynced, op.id)) {
                static constexpr Keep kModes[] = {Keep::Lost, Keep::All, Keep::Hole};
                keep = contentMode < 3 ? kModes[contentMode] : static_cast<Keep>(random() % 4);
                if (op.kind == "truncate" && keep != Keep::All) keep = Keep::Lost;
            }
            ApplyContent(disk.contents[op.id], op, keep, random);
        }
    }
    return disk;
}

}  // namespace powercut
