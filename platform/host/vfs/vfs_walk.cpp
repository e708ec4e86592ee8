#include "host/vfs/vfs_walk.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "host/base/errno_result.h"
#include "host/vfs/vfs_path.h"

namespace Orvane::Host::Vfs
{

namespace
{

constexpr int max_links = 40;

std::atomic<bool> walk_only{false};
std::atomic<bool> openat2_missing{false};

/*
 * Where a walk below the root stands: one descriptor, the directory it is
 * in, and the device and inode of every directory on the way down from
 * the root (no descriptor of theirs), so that ".." is the parent that the
 * walk came through: the host's ".." of the current directory, taken only
 * while it still is that parent, else the walk goes down again from the
 * root by the names it came by.
 */
class Walk
{
	struct Level {
		dev_t dev;
		ino_t ino;
		std::string name;
	};

	Root const &_root;
	Fd _dir;                    /* the current directory, unless it is the root */
	std::vector<Level> _levels; /* below the root, the current one last */

	static bool same(struct stat const &st, Level const &l)
	{
		return st.st_dev == l.dev && st.st_ino == l.ino;
	}

	/* down again from the root to the current parent by names; false
	 * (ENOENT) when a directory on the way is no longer the one */
	bool _rewalk()
	{
		Fd dir;
		for (Level const &l : _levels) {
			Fd next(::openat(dir.valid() ? dir.get() : _root.fd(), l.name.c_str(),
			                 O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
			struct stat st = {};
			if (!next.valid() || ::fstat(next.get(), &st) != 0 || !same(st, l)) {
				errno = ENOENT;
				return false;
			}
			dir = std::move(next);
		}
		_dir = std::move(dir);
		return true;
	}

public:
	explicit Walk(Root const &root) : _root(root) {}

	int top() const { return _levels.empty() ? _root.fd() : _dir.get(); }
	bool at_root() const { return _levels.empty(); }

	/* 0, or -1 with errno when the parent cannot be reached */
	int up()
	{
		if (_levels.empty())
			return 0;
		_levels.pop_back();
		if (_levels.empty()) {
			_dir.reset();
			return 0;
		}
		Fd parent(::openat(_dir.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
		struct stat st = {};
		if (parent.valid() && ::fstat(parent.get(), &st) == 0 && same(st, _levels.back())) {
			_dir = std::move(parent);
			return 0;
		}
		/* moved meanwhile: its host parent may lie outside the root */
		return _rewalk() ? 0 : -1;
	}

	void to_root()
	{
		_levels.clear();
		_dir.reset();
	}

	void down(Fd fd, struct stat const &st, std::string name)
	{
		_levels.push_back({st.st_dev, st.st_ino, std::move(name)});
		_dir = std::move(fd);
	}

	void end(std::string name, Location &out)
	{
		out.dir = top();
		out.name = std::move(name);
		if (!_levels.empty())
			out.held = std::move(_dir);
	}
};

int open_in_root(Root const &root, std::string const &normal, int flags)
{
	std::string const rel = normal.size() > 1 ? normal.substr(1) : ".";
	struct open_how how = {};
	how.flags = std::uint64_t(unsigned(flags));
	how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
	for (int attempt = 0;; attempt++) {
		long const fd = ::syscall(SYS_openat2, root.fd(), rel.c_str(), &how, sizeof(how));
		/* EAGAIN: a rename raced with the lookup */
		if (fd >= 0 || errno != EAGAIN || attempt == 8)
			return int(fd);
	}
}

} // namespace

int locate(Root const &root, std::string const &normal, bool follow, bool create, Location &out)
{
	std::deque<std::string> todo = components(normal);
	bool const dir_wanted = normal.size() > 1 && normal.back() == '/';
	Walk walk(root);
	int links = 0;
	while (!todo.empty()) {
		std::string name = std::move(todo.front());
		todo.pop_front();
		if (name == ".")
			continue;
		if (name == "..") {
			if (walk.up() != 0)
				return -1;
			continue;
		}
		bool const last = todo.empty();
		if (walk.at_root() && name == node_table_name)
			return fail_with(last && create ? EACCES : ENOENT);

		Fd fd(::openat(walk.top(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
		if (!fd.valid()) {
			if (errno != ENOENT || !last)
				return -1;
			walk.end(std::move(name), out);
			return 0;
		}
		struct stat st = {};
		if (::fstat(fd.get(), &st) != 0)
			return -1;
		if (S_ISLNK(st.st_mode) && (follow || !last)) {
			if (++links > max_links)
				return fail_with(ELOOP);
			char text[PATH_MAX];
			ssize_t const n = ::readlinkat(fd.get(), "", text, sizeof(text));
			if (n < 0)
				return -1;
			if (n == 0 || n >= ssize_t(sizeof(text)))
				return fail_with(n == 0 ? ENOENT : ENAMETOOLONG);
			std::deque<std::string> target =
			        components(std::string(text, std::size_t(n)));
			todo.insert(todo.begin(), target.begin(), target.end());
			if (text[0] == '/')
				walk.to_root();
			continue;
		}
		if (last) {
			if (dir_wanted && !S_ISDIR(st.st_mode))
				return fail_with(ENOTDIR);
			walk.end(std::move(name), out);
			return 0;
		}
		if (!S_ISDIR(st.st_mode))
			return fail_with(ENOTDIR);
		walk.down(std::move(fd), st, std::move(name));
	}
	walk.end(".", out);
	return 0;
}

int open_beneath(Root const &root, std::string const &normal, int flags)
{
	/* a link may lead to the table: truncate only once the file is known */
	bool const truncate = flags & O_TRUNC;
	flags &= ~O_TRUNC;
	Fd fd;
	if (!walk_only && !openat2_missing) {
		fd.reset(open_in_root(root, normal, flags));
		if (!fd.valid() && errno == ENOSYS)
			openat2_missing = true;
		else if (!fd.valid())
			return -1;
	}
	if (!fd.valid()) {
		Location loc;
		if (locate(root, normal, !(flags & O_NOFOLLOW), false, loc) != 0)
			return -1;
		fd.reset(::openat(loc.dir, loc.name.c_str(), flags | O_NOFOLLOW));
		if (!fd.valid())
			return -1;
	}
	struct stat st = {};
	if (::fstat(fd.get(), &st) != 0)
		return -1;
	if (is_node_table(root, st))
		return fail_with(ENOENT);
	if (truncate && S_ISREG(st.st_mode) && (flags & O_ACCMODE) != O_RDONLY &&
	    ::ftruncate(fd.get(), 0) != 0)
		return -1;
	return fd.release();
}

bool is_node_table(Root const &root, struct stat const &st)
{
	int const saved = errno;
	struct stat table = {};
	bool const same = ::fstatat(root.fd(), node_table_name, &table, AT_SYMLINK_NOFOLLOW) == 0 &&
	                  table.st_dev == st.st_dev && table.st_ino == st.st_ino;
	errno = saved;
	return same;
}

void set_walk_only(bool on)
{
	walk_only = on;
}

} // namespace Orvane::Host::Vfs
