/*
 * The VFS GPU plugin: /dev/gpu. Each open file is a session of its own,
 * represented by the read end of a pipe whose write end the session's
 * engine completions write to; the pipe's inode names the file for
 * vfs_gpu_connection. The write end is non-blocking (a full pipe already
 * wakes its reader) and belongs to the session, which closes it when it
 * ends, so a late completion never writes to a pipe without a reader.
 */
#include "platform/host/gpu_node.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <unistd.h>

#include "platform/host/env.h"
#include "platform/host/gpu_host_session.h"
#include "platform/host/gpu_node_plugin.h"
#include "platform/host/settings.h"
#include "platform/vfs_gpu.h"

namespace
{

struct Node {
	unsigned long inode;
	std::unique_ptr<Gpu::Connection> connection;
};

struct Plugin {
	std::mutex mutex;
	std::map<int, Node> nodes; /* by descriptor */
	std::atomic<bool> attach_info{true};
	std::atomic<bool> lookups_find{true};
};

Plugin &plugin()
{
	static Plugin *p = new Plugin; /* lives past static destruction */
	return *p;
}

/* The inode number that fstat reports for the node itself. */
constexpr ino_t node_inode = 1;
constexpr dev_t node_rdev = (226u << 8) | 128u;

} // namespace

Orvane::Env &vfs_gpu_env()
{
	return Orvane::Host::env();
}

Gpu::Connection *vfs_gpu_connection(unsigned long inode)
{
	Plugin &p = plugin();
	if (!p.lookups_find)
		return nullptr;
	std::lock_guard<std::mutex> guard(p.mutex);
	for (auto const &[fd, node] : p.nodes)
		if (node.inode == inode)
			return node.connection.get();
	return nullptr;
}

namespace Orvane::Host
{

bool gpu_node_offered()
{
	return Settings::dev_gpu();
}

int gpu_node_stat(struct stat *st)
{
	if (!gpu_node_offered()) {
		errno = ENOENT;
		return -1;
	}
	if (!st) {
		errno = EFAULT;
		return -1;
	}
	*st = {};
	st->st_ino = node_inode;
	st->st_mode = S_IFCHR | 0666;
	st->st_nlink = 1;
	st->st_uid = 0;
	st->st_gid = 0;
	st->st_rdev = node_rdev;
	st->st_blksize = 4096;
	return 0;
}

int gpu_node_open()
{
	if (!gpu_node_offered()) {
		errno = ENOENT;
		return -1;
	}
	int fds[2];
	if (::pipe2(fds, O_CLOEXEC) != 0)
		return -1;
	struct stat st;
	if (::fcntl(fds[1], F_SETFL, O_NONBLOCK) != 0 || ::fstat(fds[0], &st) != 0) {
		int const saved = errno;
		::close(fds[0]);
		::close(fds[1]);
		errno = saved;
		return -1;
	}
	Plugin &p = plugin();
	std::unique_ptr<Gpu::Connection> stale;
	try {
		auto session =
		        Gpu::Host_session::open("/dev/gpu", Gpu::Node_plugin::initial_ram_quota,
		                                Gpu::Node_plugin::initial_cap_quota, fds[1]);
		auto connection = std::make_unique<Gpu::Connection>(vfs_gpu_env(), session,
		                                                    p.attach_info.load());
		std::lock_guard<std::mutex> guard(p.mutex);
		Node &node = p.nodes[fds[0]];
		/* a descriptor that was closed behind the plugin's back */
		stale = std::move(node.connection);
		node = Node{static_cast<unsigned long>(st.st_ino), std::move(connection)};
	} catch (...) {
		::close(fds[0]);
		errno = ENOMEM;
		return -1;
	}
	return fds[0];
}

bool gpu_node_close(int fd)
{
	Plugin &p = plugin();
	std::unique_ptr<Gpu::Connection> connection;
	{
		std::lock_guard<std::mutex> guard(p.mutex);
		auto it = p.nodes.find(fd);
		if (it == p.nodes.end())
			return false;
		connection = std::move(it->second.connection);
		p.nodes.erase(it);
	}
	connection.reset(); /* ends the session and closes the write end */
	::close(fd);
	return true;
}

} // namespace Orvane::Host

namespace Gpu::Node_plugin
{

std::shared_ptr<Host_session> session(int fd)
{
	Plugin &p = plugin();
	std::lock_guard<std::mutex> guard(p.mutex);
	auto it = p.nodes.find(fd);
	if (it == p.nodes.end())
		return nullptr;
	return it->second.connection->impl();
}

int descriptor(Host_session const &session)
{
	Plugin &p = plugin();
	std::lock_guard<std::mutex> guard(p.mutex);
	for (auto const &[fd, node] : p.nodes)
		if (node.connection->impl().get() == &session)
			return fd;
	return -1;
}

void set_attach_info(bool attach)
{
	plugin().attach_info = attach;
}

void set_lookups_find(bool find)
{
	plugin().lookups_find = find;
}

} // namespace Gpu::Node_plugin
