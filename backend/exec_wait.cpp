/*
 * Waiting for the completion of an execution: the context's session
 * reports completed sequence numbers and signals each completion with one
 * byte on the context's /dev/gpu descriptor.
 */
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "context.h"
#include "orvane/libc.h"
#include "orvane/log.h"

namespace Zil
{

namespace
{

/* Checks in a row that could not be answered before a wait that polls
 * the session gives up: about 50 ms of its growing sleeps, far more than
 * a check that raises now and then ever needs. */
constexpr unsigned unanswered_limit = 64;

} // namespace

void Context::_wait(std::uint64_t handle)
{
	for (;;) {
		Buffer *const buffer = _lookup(handle);
		if (!buffer) {
			Orvane::error("_wait", ": id ", handle, " invalid");
			return;
		}
		if (!buffer->busy)
			return;

		Gpu::Sequence_number const seqno = buffer->seqno;
		unsigned unanswered = 0;
		for (unsigned round = 0; !_seen_complete(seqno, unanswered); round++) {
			/* Asking the session instead of reading, with checks that
			 * keep raising and no block: the completion can never be
			 * seen. */
			if (unanswered >= unanswered_limit && !_descriptor_own())
				throw Wait_failed();
			if (_sleep_for_signal(round))
				continue;
			/* end of file or a broken descriptor: no completion will
			 * ever be signalled, so stop instead of spinning */
			if (_seen_complete(seqno, unanswered))
				break;
			throw Wait_failed();
		}
		_wait_for_completion(seqno);
	}
}

bool Context::_sleep_for_signal(unsigned round)
{
	if (!_descriptor_own()) {
		/* never read another file's bytes: ask the session instead */
		std::this_thread::sleep_for(std::chrono::microseconds(1u << std::min(round, 10u)));
		return true;
	}
	char byte;
	ssize_t const got = orvane_libc_read(_fd, &byte, 1);
	return got == 1 || (got < 0 && (errno == EINTR || errno == EAGAIN));
}

bool Context::_seen_complete(Gpu::Sequence_number seqno, unsigned &unanswered)
{
	try {
		bool const complete = _gpu.complete(seqno);
		unanswered = 0;
		return complete;
	} catch (...) {
		/* The check failed, not the batch: it runs on all the same, so
		 * the information block tells, or the next signal's check. */
		if (!_gpu_info) {
			unanswered++;
			return false;
		}
		unanswered = 0;
		return _gpu_info->last_completed_seqno() >= seqno;
	}
}

void Context::_wait_for_completion(Gpu::Sequence_number seqno)
{
	/* The session reported seqno complete, so every execution up to it is
	 * done (submissions complete in order); the information block may
	 * know of later ones. Without a block seqno is all that is known. */
	Gpu::Sequence_number const completed =
	        _gpu_info ? std::max(_gpu_info->last_completed_seqno(), seqno) : seqno;
	_buffer_space.with_mutex([&] {
		for (Buffer *buffer = _busy; buffer;) {
			Buffer *const next = buffer->busy_next;
			if (buffer->seqno <= completed) {
				buffer->busy = false;
				buffer->leave_busy_list();
			}
			buffer = next;
		}
	});
}

} // namespace Zil
