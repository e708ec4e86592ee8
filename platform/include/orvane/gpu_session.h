/*
 * Gpu::Session: the GPU service as a client sees it, and Gpu::Connection,
 * the client side of one session.
 *
 * A session owns VRAM allocations named by ids that the client chooses, a
 * 48-bit GPU address space with 4 KiB pages, and an engine that executes
 * batch buffers and completes them in submission order. Every operation
 * that consumes session quota raises Out_of_ram or Out_of_caps when the
 * quota does not cover it, and then has no effect; the client upgrades the
 * connection and repeats. Operations may be called from any thread; the
 * engine runs on a thread of its own.
 */
#ifndef ORVANE_PLATFORM_GPU_SESSION_H
#define ORVANE_PLATFORM_GPU_SESSION_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "orvane/capability.h"
#include "orvane/dataspace.h"
#include "orvane/env.h"
#include "orvane/exception.h"
#include "orvane/gpu_info.h"

namespace Gpu
{

/* A VRAM chunk of the client; its capability is also a dataspace capability. */
struct Vram;
using Vram_capability = Orvane::Capability<Vram>;
using Vram_id = std::uint64_t;

/* GPU virtual address as clients give it; sessions see the low 48 bits. */
using Virtual_address = std::uint64_t;

/* Number of a submission; grows with each execute of a session, from 1. */
using Sequence_number = std::uint64_t;

class Session
{
public:
	struct Out_of_ram : Orvane::Exception {
	};
	struct Out_of_caps : Orvane::Exception {
	};
	/* unknown VRAM id, or an id that is not in the state the call needs */
	struct Invalid_state : Orvane::Exception {
	};
	/* a GPU mapping that overlaps a live one or leaves the allocation */
	struct Mapping_vram_failed : Orvane::Exception {
	};
	/* alloc_vram or import_vram of an id in use */
	struct Conflicting_id : Orvane::Exception {
	};

	virtual ~Session() = default;

	/* The information block (Gpu::Info). */
	virtual Orvane::Dataspace_capability info_dataspace() = 0;

	/* Hands the batch that starts at 'offset' of the VRAM to the engine. */
	virtual Sequence_number execute(Vram_id id, std::uint64_t offset) = 0;

	/* True once the submission finished; the information block's last
	 * completed number is then at least seqno. */
	virtual bool complete(Sequence_number seqno) = 0;

	/* A dataspace of at least size bytes, zero-filled. */
	virtual Vram_capability alloc_vram(Vram_id id, std::size_t size) = 0;
	virtual void free_vram(Vram_id id) = 0;

	/* A capability that another session can import; the same one for
	 * every export of the VRAM. */
	virtual Vram_capability export_vram(Vram_id id) = 0;

	/* Makes an exported VRAM usable under 'id' in this session. */
	virtual void import_vram(Vram_capability cap, Vram_id id) = 0;

	/* Maps [offset, offset + size) of the VRAM at the 48-bit address. */
	virtual bool map_gpu(Vram_id id, std::size_t size, std::uint64_t offset,
	                     Virtual_address va) = 0;

	/* Removes the mapping of the VRAM at offset that starts at va; where
	 * there is no such mapping nothing happens. */
	virtual void unmap_gpu(Vram_id id, std::uint64_t offset, Virtual_address va) = 0;
};

/*
 * Opens a session at the GPU service with the given RAM quota, 32
 * capabilities and the label, and attaches its information block.
 * The constructor raises Orvane::Out_of_ram when the component's budget
 * cannot pay the initial quota, Orvane::Service_denied when the service
 * refuses the session. upgrade moves quota from the component's
 * budget into the session and raises Orvane::Out_of_ram (or
 * Orvane::Out_of_caps) when the budget refuses.
 */
class Connection : public Session
{
public:
	/* The session itself, as the platform implements it; each platform
	 * defines it. */
	class Impl;

private:
	Orvane::Env &_env;
	std::shared_ptr<Impl> _impl;
	struct Attached_info;
	std::unique_ptr<Attached_info> _info;

public:
	Connection(Orvane::Env &env, std::size_t ram_quota = 0x100000, char const *label = "");

	/* A connection to a session that the platform opened already (the VFS
	 * GPU plugin); 'attach_info' selects whether the block is attached. */
	Connection(Orvane::Env &env, std::shared_ptr<Impl> session, bool attach_info);

	~Connection() override;

	Connection(Connection const &) = delete;
	Connection &operator=(Connection const &) = delete;

	void upgrade(Orvane::Ram_quota ram, Orvane::Cap_quota caps);
	void upgrade_ram(std::size_t bytes) { upgrade({bytes}, {0}); }
	void upgrade_caps(std::size_t caps) { upgrade({0}, {caps}); }

	/* The attached information block, or null when none is attached. */
	Info const *info() const;

	/* The session behind the connection, for the platform's own use. */
	std::shared_ptr<Impl> const &impl() const { return _impl; }

	Orvane::Dataspace_capability info_dataspace() override;
	Sequence_number execute(Vram_id id, std::uint64_t offset) override;
	bool complete(Sequence_number seqno) override;
	Vram_capability alloc_vram(Vram_id id, std::size_t size) override;
	void free_vram(Vram_id id) override;
	Vram_capability export_vram(Vram_id id) override;
	void import_vram(Vram_capability cap, Vram_id id) override;
	bool map_gpu(Vram_id id, std::size_t size, std::uint64_t offset,
	             Virtual_address va) override;
	void unmap_gpu(Vram_id id, std::uint64_t offset, Virtual_address va) override;
};

} // namespace Gpu

#endif
