/*
 * Repeats captured executions one at a time on lazily opened GPU sessions and reports where the
 * result departs from the capture. The constructor walks the whole capture first, because an
 * allocation is made once and must hold the furthest mapping made of it. replay() then picks the
 * context, brings mappings and contents to the captured state, runs the batch and compares the
 * outcome, then the digests. Contexts keep session, VRAM and mappings between calls, and read()
 * looks into the one used last.
 */
#include "replayer.h"

#include <algorithm>
#include <cstring>

#include "host/capture/sha256.h"
#include "host/testing/test_gpu.h"

namespace Replay
{

namespace
{

namespace Format = Capture::Format;
namespace Test_gpu = Orvane::Host::Test_gpu;

using Capture::hex;

/* Runs fn, moving quota into the session while it runs out. */
template <typename FN> auto with_quota(Gpu::Connection &gpu, std::uint64_t bytes, FN const &fn)
{
	// Both handlers share one counter: up to 65 upgrades are tried, and the next failure goes to
	// the caller. fn starts over after an upgrade, so it must leave nothing half done when it
	// throws.
	for (unsigned tries = 0;; tries++) {
		try {
			return fn();
		} catch (Gpu::Session::Out_of_ram const &) {
			if (tries > 64)
				throw;
			gpu.upgrade_ram(std::size_t(bytes + (2 << 20)));
		} catch (Gpu::Session::Out_of_caps const &) {
			if (tries > 64)
				throw;
			gpu.upgrade_caps(8);
		}
	}
}

std::uint64_t key(std::uint64_t session, std::uint64_t vram)
{
	// Session 2 and VRAM 5 give 0x200000005. Keys stay distinct while both ids are below 2^32.
	return session * 0x100000000ULL ^ vram;
}

std::string outcome(std::uint32_t status, std::string const &text)
{
	std::string out = Capture::status_name(status);
	if (!text.empty())
		out += " (" + text + ")";
	return out;
}

} // namespace

Replayer::Replayer(Orvane::Env &env, Capture::Capture_file const &file) : _env(env), _file(file)
{
	if (std::optional<Gpu::Info> const info = file.info())
		Test_gpu::set_profile(*info);
	for (auto const &e : file.executions())
		for (Format::Mapping const &m : e.mappings) {
			// A new entry starts at 0 and grows to the furthest end: 0x2000 bytes at offset 0x1000
			// and 0x1000 bytes at offset 0 give 0x3000.
			std::uint64_t &extent = _extent_of[key(e.exec.session, m.vram_id)];
			extent = std::max(extent, m.vram_offset + m.size);
		}
}

Replayer::Context &Replayer::_context(std::uint64_t session)
{
	Context &c = _contexts[session];
	if (!c.gpu)
		c.gpu = std::make_unique<Gpu::Connection>(_env, 0x100000, "replay");
	return c;
}

Replayer::Vram &Replayer::_vram(Context &c, std::uint64_t session, std::uint64_t id)
{
	auto it = c.vram.find(id);
	if (it != c.vram.end())
		return it->second;
	std::uint64_t const size = _extent_of[key(session, id)];
	// The replay's own id comes from one counter for all contexts; the captured id serves as the
	// map key.
	Vram v{_next_id++, size, {}, {}};
	v.cap = with_quota(*c.gpu, size, [&] { return c.gpu->alloc_vram(v.id, size); });
	v.cpu = std::make_unique<Orvane::Attached_dataspace>(
	        _env.rm(), Orvane::static_cap_cast<Orvane::Dataspace>(v.cap), true);
	return c.vram.emplace(id, std::move(v)).first->second;
}

void Replayer::_place(Context &c, Capture::Capture_file::Execution const &e)
{
	std::set<Placement> wanted;
	for (Format::Mapping const &m : e.mappings)
		wanted.insert({m.va, m.size, m.vram_id, m.vram_offset});
	// Stale mappings go first, so that a new one can take over their addresses. The bound names
	// refer into the set node, hence unmap before erase.
	for (auto it = c.mapped.begin(); it != c.mapped.end();) {
		auto const &[va, size, id, offset] = *it;
		if (wanted.count(*it)) {
			++it;
			continue;
		}
		c.gpu->unmap_gpu(c.vram.at(id).id, offset, va);
		it = c.mapped.erase(it);
	}
	for (Format::Mapping const &m : e.mappings) {
		Vram &v = _vram(c, e.exec.session, m.vram_id);
		Placement const p{m.va, m.size, m.vram_id, m.vram_offset};
		if (!c.mapped.count(p)) {
			with_quota(*c.gpu, 0, [&] {
				return c.gpu->map_gpu(v.id, std::size_t(m.size), m.vram_offset, m.va);
			});
			c.mapped.insert(p);
		}
		// Contents are written even for a mapping that was kept, since an earlier replay may have
		// changed them.
		if (std::optional<Capture::Capture_file::Content> const contents = _file.content(m.before);
		    contents && !(m.flags & Format::MAPPING_NO_CONTENTS))
			std::memcpy(v.bytes() + m.vram_offset, contents->bytes, contents->size);
	}
}

std::vector<std::string> Replayer::replay(Capture::Capture_file::Execution const &e)
{
	if (e.refused() || !e.batch_mapped())
		return {}; /* nothing ran that a replay could repeat */
	Context &c = _context(e.exec.session);
	_last = &c;
	_place(c, e);

	Format::Mapping const *batch = nullptr;
	// Subtracting va, instead of adding size to it, keeps the test from wrapping at the top of the
	// address space.
	for (Format::Mapping const &m : e.mappings)
		if (e.exec.batch_address >= m.va && e.exec.batch_address - m.va < m.size)
			batch = &m;
	if (!batch)
		return {"its batch at " + hex(e.exec.batch_address) + " lies in no mapping"};
	if (e.registers) {
		std::vector<Test_gpu::Register> registers;
		for (Format::Register const &r : *e.registers)
			registers.emplace_back(r.offset, r.value);
		Test_gpu::load_registers(*c.gpu, registers);
	}
	// The address becomes an offset in the VRAM: with va 0x100000 and offset 0x2000, a batch at
	// 0x100040 starts at 0x2040.
	Gpu::Sequence_number const seqno = c.gpu->execute(
	        c.vram.at(batch->vram_id).id, batch->vram_offset + (e.exec.batch_address - batch->va));
	Test_gpu::wait_idle();
	if (!c.gpu->complete(seqno))
		return {"did not complete"};

	std::vector<Test_gpu::Fault> const faults = Test_gpu::session(*c.gpu).faults;
	std::string replayed = "completed";
	// The session's faults add up across replays, so only those beyond the count seen before
	// belong to this execution.
	if (faults.size() > c.faults)
		replayed = "fault (" + faults.back().message + ")";
	c.faults = faults.size();
	std::string const captured = outcome(e.exec.status, e.text);
	bool const same = e.exec.status == Format::STATUS_COMPLETED
	                          ? replayed == "completed"
	                          : faults.size() && replayed != "completed" &&
	                                    faults.back().message == e.text;
	if (!same)
		return {"ended otherwise: captured " + captured + ", replayed " + replayed};

	std::vector<std::string> differ;
	for (Format::Mapping const &m : e.mappings) {
		if (m.flags & Format::MAPPING_NO_CONTENTS)
			continue;
		Vram const &v = c.vram.at(m.vram_id);
		Capture::Digest const now = Capture::sha256(v.bytes() + m.vram_offset, m.size);
		if (now != Capture::digest_of(m.after))
			differ.push_back("mapping " + hex(m.va) + " (" + hex(m.size) +
			                 " bytes) differs after it");
	}
	return differ;
}

bool Replayer::read(std::uint64_t address, std::uint64_t size, std::uint8_t *to) const
{
	if (!_last)
		return false;
	// A range may cross mappings: 0x20 bytes at 0x1ff0, in a mapping of 0x1000 bytes at 0x1000,
	// take 0x10 there and look up the rest at 0x2000. Bytes before a gap are already in the buffer
	// when this returns false.
	while (size) {
		auto const found = std::find_if(_last->mapped.begin(), _last->mapped.end(),
		                                [&](Placement const &p) {
			                                return address >= std::get<0>(p) &&
			                                       address - std::get<0>(p) < std::get<1>(p);
		                                });
		if (found == _last->mapped.end())
			return false;
		auto const &[va, length, id, offset] = *found;
		std::uint64_t const into = address - va;
		std::uint64_t const take = std::min(size, length - into);
		std::memcpy(to, _last->vram.at(id).bytes() + offset + into, take);
		to += take;
		address += take;
		size -= take;
	}
	return true;
}

} // namespace Replay
