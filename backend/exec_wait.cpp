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
		for (unsigned round = 0; !_seen_complete(seqno); round++) {
			if (_sleep_for_signal(round))
				continue;
			/* end of file or a broken descriptor: no completion will
			 * ever be signalled, so stop instead of spinning */
			if (_seen_complete(seqno))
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

bool Context::_seen_complete(Gpu::Sequence_number seqno)
{
	try {
		return _gpu.complete(seqno);
	} catch (...) {
		/* The check failed, not the batch: it runs on all the same, so
		 * the information block tells, or the next signal's check. */
		return _gpu_info && _gpu_info->last_completed_seqno() >= seqno;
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
