/*
 * A child of fork that runs beside the test: it starts at once, runs a
 * check and ends with 0 when the check held; result() waits for it as
 * child_status does (child_process.h). Two pipes give both sides a
 * barrier, so that they can take each step at the same time.
 */
#ifndef ZIL_TEST_FORK_CHILD_H
#define ZIL_TEST_FORK_CHILD_H

#include <poll.h>

#include "child_process.h"

namespace Zil::Test
{

class Fork_child
{
	int _to_child[2]{-1, -1};
	int _to_parent[2]{-1, -1};
	pid_t _pid{-1};
	bool _in_child{false};

	static void _close(int &fd)
	{
		if (fd >= 0)
			::close(fd);
		fd = -1;
	}

	static bool _pass(int out, int in)
	{
		char byte = 1;
		if (::write(out, &byte, 1) != 1)
			return false;
		pollfd ready{in, POLLIN, 0};
		return ::poll(&ready, 1, 30000) == 1 && ::read(in, &byte, 1) == 1;
	}

public:
	/* Forks; the child runs check() (returning bool) and ends. */
	template <typename FN> explicit Fork_child(FN check)
	{
		if (::pipe(_to_child) != 0 || ::pipe(_to_parent) != 0)
			return;
		/* a barrier with a side that went fails instead of ending this one */
		::signal(SIGPIPE, SIG_IGN);
		std::fflush(nullptr);
		_pid = ::fork();
		_in_child = _pid == 0;
		/* each side keeps the ends it uses, so that the other one's going
		 * ends a barrier */
		_close(_in_child ? _to_child[1] : _to_child[0]);
		_close(_in_child ? _to_parent[0] : _to_parent[1]);
		if (_in_child) {
			bool const held = check();
			std::fflush(nullptr);
			std::_Exit(held ? 0 : 1);
		}
	}

	~Fork_child()
	{
		for (int *fd : {&_to_child[0], &_to_child[1], &_to_parent[0], &_to_parent[1]})
			_close(*fd);
		if (_pid > 0)
			result();
	}

	Fork_child(Fork_child const &) = delete;
	Fork_child &operator=(Fork_child const &) = delete;

	bool started() const { return _pid > 0; }

	/* Returns once the other side reached its barrier too; false when it
	 * did not within 30 s. */
	bool barrier()
	{
		return _in_child ? _pass(_to_parent[1], _to_child[0])
		                 : _pass(_to_child[1], _to_parent[0]);
	}

	int result(std::chrono::seconds limit = std::chrono::seconds(60))
	{
		if (_pid <= 0)
			return -1;
		pid_t const pid = _pid;
		_pid = -1;
		return child_status(pid, limit);
	}
};

} // namespace Zil::Test

#endif
