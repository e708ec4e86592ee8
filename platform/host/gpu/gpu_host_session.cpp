/*
 * Host_session: opening and closing, execution and completion, and what the
 * test API sees of a session. The VRAM and address space operations are in
 * gpu_host_vram.cpp.
 */
#include "host/gpu/gpu_host_session.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <sys/ioctl.h>
#include <unistd.h>

#include "host/base/settings.h"
#include "host/base/spin.h"
#include "orvane/errno_in_flight.h"
#include "host/gpu/gpu_profile.h"
#include "orvane/log.h"

namespace Gpu
{

namespace
{

template <typename... ARGS> std::string text(ARGS const &...args)
{
	std::string out;
	(Orvane::Log::append(out, args), ...);
	return out;
}

} // namespace

std::shared_ptr<Host_session> Host_session::open(std::string const &label, std::uint64_t ram_quota,
                                                 std::uint64_t cap_quota, int notify_fd)
{
	std::shared_ptr<Host_session> session;
	try {
		/* a platform whose settings cannot be read does not start */
		if (!Orvane::Host::Settings::problems().empty())
			throw Orvane::Service_denied();
		if (ram_quota < Cost::session_ram)
			throw Orvane::Out_of_ram();
		if (cap_quota < Cost::session_caps)
			throw Orvane::Out_of_caps();
		Service::reserve(ram_quota, cap_quota);
		try {
			session = std::make_shared<Host_session>(label, ram_quota, cap_quota);
		} catch (...) {
			Service::release(ram_quota, cap_quota);
			throw;
		}
	} catch (...) {
		if (notify_fd >= 0)
			::close(notify_fd);
		throw;
	}
	session->_notify = Orvane::Host::Own_descriptor(notify_fd);
	session->_id = Service::enroll(session);
	return session;
}

Host_session::Impl(std::string const &label, std::uint64_t ram_quota, std::uint64_t cap_quota)
    : _label(label), _quota(ram_quota, cap_quota), _info(sizeof(Info), "gpu-info"),
      _engine_context(Profile::current().clock_frequency)
{
	Info const profile = Profile::current();
	std::memcpy(_info.local(), &profile, sizeof(profile));
	_quota.withdraw({Cost::session_ram, Cost::session_caps});
}

Host_session::~Impl()
{
	close();
}

void Host_session::close()
{
	{
		std::lock_guard<std::mutex> guard(_mutex);
		if (_closed)
			return;
		_closed = true;
		_space = Address_space();
		_vram.clear();
		Service::release(_quota.ram_quota(), _quota.cap_quota());
		if (_id)
			Service::leave(_id);
	}
	std::lock_guard<std::mutex> guard(_notify_mutex);
	_notify.close();
}

Orvane::Dataspace_capability Host_session::info_dataspace()
{
	return _op(Op::INFO_DATASPACE, [&] { return _info.dataspace(); });
}

Sequence_number Host_session::execute(Vram_id id, std::uint64_t offset)
{
	return _op(Op::EXECUTE, [&] {
		{
			/* a completion must not be written into a client's file */
			std::lock_guard<std::mutex> guard(_notify_mutex);
			if (_notify.number() >= 0 && !_notify.own())
				throw Orvane::Errno_failure{EBADF};
		}
		std::lock_guard<std::mutex> guard(_mutex);
		if (_closed || _inherited)
			throw Session::Invalid_state();
		Engine_job job;
		job.session = _id;
		job.seqno = _submitted + 1;
		job.completion = shared_from_this();
		auto it = _vram.find(id);
		if (it == _vram.end())
			job.fault = text("unknown VRAM id ", id);
		else if (offset >= it->second.memory->size())
			job.fault =
			        text("batch offset ", Orvane::Hex(offset), " outside VRAM ", id);
		else if (offset & 3)
			job.fault = text("misaligned batch offset ", Orvane::Hex(offset));
		else {
			job.space = &_space;
			job.context = &_engine_context;
			job.vram = id;
			job.batch = it->second.memory;
			job.offset = offset;
		}
		_handed_at.store(Orvane::Host::Spin::now_ns(), std::memory_order_relaxed);
		_handed.store(job.seqno, std::memory_order_release);
		Engine::submit(std::move(job));
		return ++_submitted;
	});
}

bool Host_session::complete(Sequence_number seqno)
{
	return _op(Op::COMPLETE, [&] {
		if (_seen_complete(seqno))
			return true;
		_wait_briefly(seqno);
		return _seen_complete(seqno);
	});
}

void Host_session::_wait_briefly(Sequence_number seqno) const
{
	/* a submission that was never handed over cannot complete meanwhile */
	if (seqno > _handed.load(std::memory_order_acquire))
		return;
	std::int64_t const bound_ns =
	        std::int64_t(Orvane::Host::Settings::gpu_complete_spin_us()) * 1000;
	if (bound_ns == 0)
		return;
	Orvane::Host::Spin::until([&] { return _seen_complete(seqno); },
	                          _handed_at.load(std::memory_order_relaxed) + bound_ns);
}

Host_session::Hold Host_session::hold()
{
	std::unique_lock<std::mutex> lock(_mutex);
	bool const live = !_closed;
	return {std::move(lock), live};
}

void Host_session::completed(Sequence_number seqno, Batch_outcome const *outcome) noexcept
{
	try {
		if (outcome && !outcome->skipped.empty())
			Orvane::warning("GPU batch ", seqno, " of session ", _id,
			                " skipped unsimulated commands: ", outcome->skipped);
		if (outcome && outcome->kind != Batch_outcome::Kind::COMPLETED) {
			bool const hang = outcome->kind == Batch_outcome::Kind::HANG;
			if (hang)
				_engine_context.hangs.fetch_add(1, std::memory_order_relaxed);
			_faults.push_back({seqno, outcome->message, hang});
			Orvane::warning(hang ? "GPU hang in batch " : "GPU fault in batch ", seqno,
			                " of session ", _id, ": ", outcome->message);
		}
	} catch (...) {
		/* out of host memory for the record; the batch completes */
	}
	/* the block first: once complete() says so, the block shows it */
	Info *info = reinterpret_cast<Info *>(_info.local());
	__atomic_store_n(&info->last_completed, seqno, __ATOMIC_RELEASE);
	_completed.store(seqno, std::memory_order_release);
}

void Host_session::signal() noexcept
{
	std::lock_guard<std::mutex> guard(_notify_mutex);
	int const fd = _notify.checked();
	if (fd < 0)
		return;
	/* Bytes of earlier completions that are still unread (a client that
	 * saw them complete reads none) wake a reader as well: a few of them
	 * are enough, so that a later wait reads only those few before it
	 * sleeps. A reader that sleeps found the pipe empty: it is woken. */
	int unread = 0;
	if (::ioctl(fd, FIONREAD, &unread) == 0 && unread >= max_unread_signals)
		return;
	char const byte = 1;
	ssize_t written;
	do
		written = ::write(fd, &byte, 1);
	while (written < 0 && errno == EINTR);

	/* A full pipe needs no further byte: its reader will not block. A
	 * reader that went away leaves a SIGPIPE pending on this thread,
	 * which blocks all signals: take it. */
	if (written < 0 && errno == EPIPE) {
		sigset_t pipe_signal;
		sigemptyset(&pipe_signal);
		sigaddset(&pipe_signal, SIGPIPE);
		struct timespec const now = {0, 0};
		sigtimedwait(&pipe_signal, nullptr, &now);
	}
}

Host_session::State Host_session::state()
{
	std::lock_guard<std::mutex> guard(_mutex);
	State s{_id,
	        _label,
	        _closed,
	        _quota.ram_quota(),
	        _quota.ram_used(),
	        _quota.cap_quota(),
	        _quota.caps_used(),
	        {},
	        _faults,
	        _submitted,
	        _completed.load(std::memory_order_acquire),
	        _vram.size(),
	        _space.count(),
	        _space.tables(),
	        _engine_context.hangs.load(std::memory_order_relaxed),
	        _engine_context.user_interrupts.load(std::memory_order_relaxed)};
	for (std::size_t i = 0; i < op_count; i++) {
		s.counts.calls[i] = _calls[i].load(std::memory_order_relaxed);
		s.counts.raised[i] = _raised[i].load(std::memory_order_relaxed);
	}
	return s;
}

void Host_session::load_registers(std::vector<Engine_context::Register> const &registers)
{
	std::lock_guard<std::mutex> guard(_mutex);
	_engine_context.load(registers);
}

void Host_session::reset_observations()
{
	std::lock_guard<std::mutex> guard(_mutex);
	_faults.clear();
	_engine_context.hangs.store(0, std::memory_order_relaxed);
	_engine_context.user_interrupts.store(0, std::memory_order_relaxed);
	for (std::size_t i = 0; i < op_count; i++) {
		_calls[i].store(0, std::memory_order_relaxed);
		_raised[i].store(0, std::memory_order_relaxed);
	}
}

void Host_session::fork_hold()
{
	_mutex.lock();
	_notify_mutex.lock();
}

void Host_session::fork_release(bool in_child)
{
	if (in_child)
		_inherited = true;
	_notify_mutex.unlock();
	_mutex.unlock();
}

} // namespace Gpu
