/*
 * Replay::Replayer: runs the executions of a capture again on the
 * simulated GPU, one GPU session for each captured context, in the
 * captured address layout (each captured VRAM allocation one allocation
 * of the replay, mapped where the capture mapped it), each execution from
 * its captured contents and, where the capture holds them, its context's
 * captured registers (else the registers its earlier replayed executions
 * left); afterwards it compares every mapping's contents
 * with the captured digest, and the outcome with the captured one.
 */
#ifndef ZIL_REPLAY_REPLAYER_H
#define ZIL_REPLAY_REPLAYER_H

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "host/capture/reader/capture_reader.h"
#include "orvane/framework/attached_dataspace.h"
#include "orvane/gpu_session.h"

namespace Replay
{

namespace Capture = Orvane::Host::Capture;

class Replayer
{
	struct Vram {
		Gpu::Vram_id id;
		std::uint64_t size;
		Gpu::Vram_capability cap;
		std::unique_ptr<Orvane::Attached_dataspace> cpu;

		std::uint8_t *bytes() const { return cpu->local_addr<std::uint8_t>(); }
	};

	using Placement = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t>;

	struct Context {
		std::unique_ptr<Gpu::Connection> gpu;
		std::map<std::uint64_t, Vram> vram; /* by captured id */
		std::set<Placement> mapped;         /* va, size, captured id, offset */
		std::size_t faults = 0;             /* seen so far */
	};

	Orvane::Env &_env;
	Capture::Capture_file const &_file;
	std::map<std::uint64_t, std::uint64_t> _extent_of; /* (context, vram) key -> bytes */
	std::map<std::uint64_t, Context> _contexts{};
	Context *_last = nullptr;
	Gpu::Vram_id _next_id = 1;

	Context &_context(std::uint64_t session);
	Vram &_vram(Context &c, std::uint64_t session, std::uint64_t id);
	void _place(Context &c, Capture::Capture_file::Execution const &e);

public:
	Replayer(Orvane::Env &env, Capture::Capture_file const &file);

	/* Replays one execution; empty when it reproduced, else what differs:
	 * its outcome, or each mapping whose contents differ afterwards, in
	 * address order. */
	std::vector<std::string> replay(Capture::Capture_file::Execution const &e);

	/* Memory of the last replayed context after the replay; false when a
	 * byte of the range is not mapped there. */
	bool read(std::uint64_t address, std::uint64_t size, std::uint8_t *to) const;
};

} // namespace Replay

#endif
