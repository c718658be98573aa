// Files a crash cannot spoil, and lock files, on POSIX systems.
#include "files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "posix_common.h"

namespace print_core::platform {

namespace {

std::optional<std::string> _write_all(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return _errno_text(errno);
        done += static_cast<std::size_t>(n);
    }
    return std::nullopt;
}

std::string _parent_dir(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

namespace {

// Writes `data` into the open temporary file, flushes it to the disk, closes it and puts
// it in the place of `path`; what failed, with the file it failed on, otherwise.
Outcome _fill_and_rename(Fd& fd, const std::string& tmp_path, const std::string& path, const std::string& data) {
    if (auto e = _write_all(fd.fd, data)) return Outcome::failed("", tmp_path + ": " + *e);
    if (::fsync(fd.fd) != 0) return Outcome::failed("", tmp_path + ": " + _errno_text(errno));
    if (::close(std::exchange(fd.fd, -1)) != 0)
        return Outcome::failed("", tmp_path + ": " + _errno_text(errno));
    if (::rename(tmp_path.c_str(), path.c_str()) != 0)
        return Outcome::failed("", path + ": " + _errno_text(errno));
    return Outcome::done();
}

}  // namespace

Outcome write_file_atomic(const std::string& path, const std::string& tmp_path, const std::string& data) {
    Fd fd(::open(tmp_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.fd < 0) return Outcome::failed("", tmp_path + ": " + _errno_text(errno));
    if (Outcome o = _fill_and_rename(fd, tmp_path, path, data); !o.ok()) return o;
    // The rename itself lives in the folder: flush the folder too.
    Fd dir(::open(_parent_dir(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd >= 0) ::fsync(dir.fd);
    return Outcome::done();
}

Outcome write_admin_record(const std::string& path, const std::string& tmp_path, const std::string& data) {
    ::unlink(tmp_path.c_str());  // a file someone else left there keeps its owner and mode
    Fd fd(::open(tmp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (fd.fd < 0) return Outcome::failed("", tmp_path + ": " + _errno_text(errno));
    if (::fchmod(fd.fd, 0644) != 0) return Outcome::failed("", tmp_path + ": " + _errno_text(errno));
    return _fill_and_rename(fd, tmp_path, path, data);
}

bool owned_by_admin(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    return st.st_uid == 0 || st.st_uid == ::geteuid();
}

FileLock try_lock_file(const std::string& path, const std::string& holder) {
    auto fd = std::make_shared<Fd>(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (fd->fd < 0) return {LockState::failed, nullptr, _errno_text(errno)};
    if (::flock(fd->fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return {LockState::busy, nullptr, ""};
        return {LockState::failed, nullptr, _errno_text(errno)};
    }
    // What a dead holder wrote goes first; a failure here only costs the name shown.
    if (::ftruncate(fd->fd, 0) == 0) (void)::pwrite(fd->fd, holder.data(), holder.size(), 0);
    return {LockState::held, std::move(fd), ""};
}

}  // namespace print_core::platform
