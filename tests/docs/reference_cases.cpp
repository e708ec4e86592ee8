/* The cases of the reference's failure tables, page by page. */
#include "reference_cases.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "orvane_host.h"
#include "reference_device.h"
#include "support/stderr_capture.h"
#include "zil_backend.h"
#include "zil_mode.h"

extern char **environ;

namespace Zil::Test::Reference
{

namespace
{

// One number stands for whichever buffer was exported last, so the cases use it without reading
// the descriptor an export returns.
constexpr int exported_fd = 44;
// The descriptor that the device information calls accept; a case uses it when something other
// than the descriptor is to be at fault.
constexpr int gpu_stack_fd = 10043;

// A null value becomes address 0 in the record, which is how the case with `value` 0 is made.
int getparam(std::int32_t param, std::int32_t *value)
{
	zil_i915_getparam gp{};
	gp.param = param;
	gp.value = reinterpret_cast<std::uintptr_t>(value);
	return request(ZIL_IOCTL_I915_GETPARAM, &gp);
}

// num_items is passed apart from the item, so that a case can state a count that does not fit the
// single item it has.
int query(std::uint32_t num_items, zil_i915_query_item *item)
{
	zil_i915_query q{};
	q.num_items = num_items;
	q.items_ptr = reinterpret_cast<std::uintptr_t>(item);
	return request(ZIL_IOCTL_I915_QUERY, &q);
}

// Gives the request's errno, 0 when it succeeds with the expected handle, and -1 when it succeeds
// with another. expected plays no part once the request fails.
int prime_fd_to_handle(int fd, std::uint32_t expected)
{
	zil_prime_handle p{};
	p.fd = fd;
	// A preset that no case expects: if the request succeeded without writing the handle, 77 would
	// differ from an expected 0 and give -1.
	p.handle = 77;
	int const error = request(ZIL_IOCTL_PRIME_FD_TO_HANDLE, &p);
	return error ? error : p.handle == expected ? 0 : -1;
}

// Reports the error alone and drops the descriptor; callers go on with exported_fd.
int export_buffer(std::uint32_t handle)
{
	zil_prime_handle p{};
	p.handle = handle;
	return request(ZIL_IOCTL_PRIME_HANDLE_TO_FD, &p);
}

int close_buffer(std::uint32_t handle)
{
	zil_gem_close c{};
	c.handle = handle;
	return request(ZIL_IOCTL_GEM_CLOSE, &c);
}

// handles and count are independent, so a null array can be sent with count 0 or with count 1,
// which are separate cases.
int syncobj_wait(std::uint32_t const *handles, std::uint32_t count)
{
	zil_syncobj_wait w{};
	w.handles = reinterpret_cast<std::uintptr_t>(handles);
	w.count_handles = count;
	w.timeout_nsec = 1000000000;
	return request(ZIL_IOCTL_SYNCOBJ_WAIT, &w);
}

// Gives 0 on failure, so a caller that passes the result straight on would send handle 0.
std::uint32_t syncobj()
{
	zil_syncobj_create c{};
	return request(ZIL_IOCTL_SYNCOBJ_CREATE, &c) ? 0 : c.handle;
}

// Getter and setter take the same record, so the request code chooses between them. param is the
// parameter's identifier; its value stays 0.
int context_param(unsigned long code, std::uint32_t ctx_id, std::uint64_t param)
{
	zil_i915_gem_context_param p{};
	p.ctx_id = ctx_id;
	p.param = param;
	return request(code, &p);
}

/* The errno of a getter's null result, 0 when it gave one. */
template <typename T> int getter(T *result, void (*release)(T *))
{
	// Read at once, because a later library call may overwrite errno.
	if (!result)
		return errno;
	// An unexpected result is released with the function that belongs to its type, so that a
	// failing case leaks nothing.
	release(result);
	return 0;
}

// Each case gives the function, the condition, the code that brings it about and, where needed, a
// setting. Without a setting the case runs in the shared process after a start; with "" it gets a
// process of its own and no setting; with "NAME=value" that process also gets the variable. The
// unary plus turns a lambda without captures into a plain function pointer. A case in its own
// process is found again by its position here.
std::vector<Case> const all = {
        /* zil_backend.h */
        {"orvane_ioctl", "no start has succeeded yet",
         +[] {
	         // Needs a fresh process, because run_case starts the host before it runs a shared
	         // case. Here nothing has been started when the request goes out.
	         zil_version v{};
	         return request(ZIL_IOCTL_VERSION, &v);
         },
         ""},
        {"zil_init", "the VFS offers no `/dev/gpu`: requests fail after it",
         +[] {
	         // The result of zil_init is dropped: the case is about the request that follows it.
	         zil_init();
	         zil_version v{};
	         return request(ZIL_IOCTL_VERSION, &v);
         },
         "ORVANE_DEV_GPU=0"},
        {"zil_munmap", "no buffer is mapped at the address",
         +[] {
	         // Static storage of the program gives a valid address that no buffer mapping can
	         // have.
	         static char somewhere[4096];
	         // Cleared so that an error left by an earlier call is not taken for this one's.
	         errno = 0;
	         return zil_munmap(somewhere, 4096) == 0 ? 0 : errno;
         }},
        {"zil_munmap", "the length is not the buffer's size",
         +[] {
	         // The address is that of a real mapping, so only the length is wrong: 4096 for a
	         // buffer of 8192.
	         void *const cpu = mapping(buffer(8192));
	         errno = 0;
	         return zil_munmap(cpu, 4096) == 0 ? 0 : errno;
         }},
        {"zil_lseek", "the buffer exported last was closed",
         +[] {
	         // The handle is kept because export and close both need it. The order matters: the
	         // buffer must be the last one exported before it goes.
	         std::uint32_t const handle = buffer();
	         export_buffer(handle);
	         close_buffer(handle);
	         errno = 0;
	         return zil_lseek(exported_fd, 0, SEEK_END) >= 0 ? 0 : errno;
         }},
        {"zil_lseek", "the buffer exported last holds 2 GiB or more",
         +[] {
	         // 2ull << 30 is 2147483648, the smallest size of the case and one more than a signed
	         // 32-bit offset can hold.
	         export_buffer(buffer(2ull << 30));
	         errno = 0;
	         return zil_lseek(exported_fd, 0, SEEK_END) >= 0 ? 0 : errno;
         }},
        {"zil_mmap", "always",
         +[] {
	         errno = 0;
	         return zil_mmap(nullptr, 4096, PROT_READ, MAP_SHARED, 3, 0) == MAP_FAILED ? errno
	                                                                                    : 0;
         }},
        {"orvane_zilGetPciDevice", "the descriptor is not 10043",
         +[] {
	         zilDevice device{};
	         zilPciDeviceInfo info{};
	         // The record is complete, which leaves descriptor 3 as the only reason to fail.
	         device.deviceinfo.pci = &info;
	         return status(orvane_zilGetPciDevice(3, 0, &device));
         }},
        {"orvane_zilGetPciDevice", "the record or its PCI device information is null",
         +[] { return status(orvane_zilGetPciDevice(gpu_stack_fd, 0, nullptr)); }},

        /* orvane_host.h */
        {"orvane_host_start", "the VFS offers no `/dev/gpu` (`ORVANE_DEV_GPU=0`)",
         +[] { return status(orvane_host_start()); }, "ORVANE_DEV_GPU=0"},
        {"orvane_host_start", "the budget cannot pay for the main session (`ORVANE_RAM_BUDGET=4096`)",
         +[] { return status(orvane_host_start()); }, "ORVANE_RAM_BUDGET=4096"},
        {"orvane_host_start", "a setting cannot be read (`ORVANE_RAM_BUDGET=lots`)",
         +[] { return status(orvane_host_start()); }, "ORVANE_RAM_BUDGET=lots"},

        /* zil_ioctl.h */
        {"ZIL_IOCTL_*", "the record pointer is null",
         +[] { return request(ZIL_IOCTL_VERSION, nullptr); }},
        {"ZIL_IOCTL_GEM_CLOSE", "the handle names no buffer",
         +[] { return close_buffer(999); }},
        {"ZIL_IOCTL_GEM_FLINK", "the handle names no buffer",
         +[] {
	         zil_gem_flink f{};
	         f.handle = 999;
	         int const error = request(ZIL_IOCTL_GEM_FLINK, &f);
	         // If the request succeeds despite the unknown handle, the name must still be 44; -1
	         // reports any other name.
	         return error ? error : f.name == exported_fd ? 0 : -1;
         }},
        {"ZIL_IOCTL_GEM_OPEN", "always",
         +[] {
	         zil_gem_open o{};
	         o.name = exported_fd;
	         return request(ZIL_IOCTL_GEM_OPEN, &o);
         }},
        {"ZIL_IOCTL_GET_CAP", "a capability other than `ZIL_CAP_PRIME`",
         +[] {
	         zil_get_cap c{};
	         c.capability = 1;
	         return request(ZIL_IOCTL_GET_CAP, &c);
         }},
        {"ZIL_IOCTL_PRIME_HANDLE_TO_FD", "the handle names no buffer",
         +[] { return export_buffer(999); }},
        {"ZIL_IOCTL_PRIME_FD_TO_HANDLE", "a descriptor other than 44",
         +[] { return prime_fd_to_handle(3, 0); }},
        {"ZIL_IOCTL_PRIME_FD_TO_HANDLE", "44 before any export: handle 0",
         +[] { return prime_fd_to_handle(exported_fd, 0); }},
        {"ZIL_IOCTL_PRIME_FD_TO_HANDLE", "44 after the buffer exported last was closed: its handle",
         +[] {
	         // The handle outlives its buffer in this variable, so that the lookup through 44 can
	         // be compared with it after the close.
	         std::uint32_t const handle = buffer();
	         export_buffer(handle);
	         close_buffer(handle);
	         return prime_fd_to_handle(exported_fd, handle);
         }},
        {"ZIL_IOCTL_SYNCOBJ_CREATE", "`flags` is not 0",
         +[] {
	         zil_syncobj_create c{};
	         c.flags = 1;
	         return request(ZIL_IOCTL_SYNCOBJ_CREATE, &c);
         }},
        {"ZIL_IOCTL_SYNCOBJ_DESTROY", "the handle names no sync object",
         +[] {
	         zil_syncobj_destroy d{};
	         d.handle = 999;
	         return request(ZIL_IOCTL_SYNCOBJ_DESTROY, &d);
         }},
        {"ZIL_IOCTL_SYNCOBJ_WAIT", "`count_handles` is 0",
         +[] { return syncobj_wait(nullptr, 0); }},
        {"ZIL_IOCTL_SYNCOBJ_WAIT", "`handles` is 0 and `count_handles` is not",
         +[] { return syncobj_wait(nullptr, 1); }},
        {"ZIL_IOCTL_SYNCOBJ_WAIT", "a handle names no sync object",
         +[] {
	         // A known object comes first, so the wait has to look beyond the first handle to find
	         // the unknown 999.
	         std::uint32_t const handles[] = {syncobj(), 999};
	         return syncobj_wait(handles, 2);
         }},
        {"ZIL_IOCTL_SYNCOBJ_WAIT", "every object is known, none ever signalled",
         +[] {
	         // Both objects are fresh and this case submits nothing that could signal them, so the
	         // wait cannot be satisfied.
	         std::uint32_t const handles[] = {syncobj(), syncobj()};
	         return syncobj_wait(handles, 2);
         }},

        /* zil_i915.h */
        {"ZIL_IOCTL_I915_*", "the record pointer is null",
         +[] { return request(ZIL_IOCTL_I915_GEM_CREATE, nullptr); }},
        {"ZIL_IOCTL_I915_*", "a command number that is not served (0x00)",
         +[] {
	         // The record has 64 bytes, more than the 16 that the request code states, so the
	         // command number is what is wrong and not the memory behind it.
	         std::uint64_t record[8] = {};
	         return request(ZIL_IOC(ZIL_IOC_READWRITE, ZIL_COMMAND_BASE, 16), record);
         }},
        {"ZIL_IOCTL_I915_GETPARAM", "a parameter not in the table (1)",
         +[] {
	         // A real target for the value, so that parameter 1 is the only thing to refuse.
	         std::int32_t value = 0;
	         return getparam(1, &value);
         }},
        {"ZIL_IOCTL_I915_GETPARAM", "`value` is 0",
         +[] { return getparam(ZIL_I915_PARAM_CHIPSET_ID, nullptr); }},
        {"ZIL_IOCTL_I915_GETPARAM", "`ZIL_I915_PARAM_PXP_STATUS`",
         +[] {
	         std::int32_t value = 7;
	         // Only the error is reported; the value is not looked at afterwards.
	         return getparam(ZIL_I915_PARAM_PXP_STATUS, &value);
         }},
        {"ZIL_IOCTL_I915_GEM_CREATE", "`size` is 0",
         +[] {
	         // The initialiser leaves `size` at 0, which is the condition itself.
	         zil_i915_gem_create c{};
	         return request(ZIL_IOCTL_I915_GEM_CREATE, &c);
         }},
        {"ZIL_IOCTL_I915_GEM_CREATE", "the budget cannot pay for the buffer (16 GiB)",
         +[] {
	         zil_i915_gem_create c{};
	         // 17179869184 bytes. The ull suffix is needed, as the shift would overflow a 32-bit
	         // int.
	         c.size = 16ull << 30;
	         return request(ZIL_IOCTL_I915_GEM_CREATE, &c);
         }},
        {"ZIL_IOCTL_I915_GEM_MMAP", "the handle names no buffer",
         +[] {
	         zil_i915_gem_mmap m{};
	         m.handle = 999;
	         return request(ZIL_IOCTL_I915_GEM_MMAP, &m);
         }},
        {"ZIL_IOCTL_I915_GEM_MMAP_OFFSET", "always",
         +[] {
	         zil_i915_gem_mmap_offset m{};
	         // A real buffer, so that the failure cannot be put down to an unknown handle.
	         m.handle = buffer();
	         return request(ZIL_IOCTL_I915_GEM_MMAP_OFFSET, &m);
         }},
        {"ZIL_IOCTL_I915_GEM_SW_FINISH", "always",
         +[] {
	         zil_i915_gem_sw_finish f{};
	         f.handle = buffer();
	         return request(ZIL_IOCTL_I915_GEM_SW_FINISH, &f);
         }},
        {"ZIL_IOCTL_I915_GEM_GET_APERTURE", "always",
         +[] {
	         zil_i915_gem_get_aperture a{};
	         return request(ZIL_IOCTL_I915_GEM_GET_APERTURE, &a);
         }},
        {"ZIL_IOCTL_I915_GEM_BUSY", "the handle names no buffer",
         +[] {
	         zil_i915_gem_busy b{};
	         b.handle = 999;
	         return request(ZIL_IOCTL_I915_GEM_BUSY, &b);
         }},
        {"ZIL_IOCTL_I915_GEM_WAIT", "the handle names no buffer",
         +[] {
	         zil_i915_gem_wait w{};
	         w.bo_handle = 999;
	         return request(ZIL_IOCTL_I915_GEM_WAIT, &w);
         }},
        {"ZIL_IOCTL_I915_GEM_MADVISE", "the handle names no buffer",
         +[] {
	         zil_i915_gem_madvise m{};
	         m.handle = 999;
	         int const error = request(ZIL_IOCTL_I915_GEM_MADVISE, &m);
	         // The record started zeroed, so retained is 1 only if the request wrote it; success
	         // without that gives -1.
	         return error ? error : m.retained == 1 ? 0 : -1;
         }},
        {"ZIL_IOCTL_I915_GEM_EXECBUFFER2", "`flags` lacks `ZIL_I915_EXEC_NO_RELOC`",
         +[] { return execute(context(), {{batch(), 0x100000}}, 0); }},
        {"ZIL_IOCTL_I915_GEM_EXECBUFFER2", "`rsvd1` is 0: there is no default context",
         +[] { return execute(0, {{batch(), 0x100000}}); }},
        {"ZIL_IOCTL_I915_GEM_EXECBUFFER2", "`rsvd1` names no context",
         +[] { return execute(99, {{batch(), 0x100000}}); }},
        {"ZIL_IOCTL_I915_GEM_EXECBUFFER2", "`buffer_count` is 0",
         +[] { return execute(context(), {}); }},
        {"ZIL_IOCTL_I915_GEM_EXECBUFFER2", "`buffers_ptr` is 0",
         +[] {
	         // Filled by hand so that buffers_ptr keeps its 0 while the count, the flag and the
	         // context are all in order.
	         zil_i915_gem_execbuffer2 exec{};
	         exec.buffer_count = 1;
	         exec.flags = ZIL_I915_EXEC_NO_RELOC;
	         exec.rsvd1 = context();
	         return request(ZIL_IOCTL_I915_GEM_EXECBUFFER2, &exec);
         }},
        {"ZIL_IOCTL_I915_GEM_EXECBUFFER2", "an entry's `relocation_count` is not 0",
         +[] { return execute(context(), {{batch(), 0x100000, 1}}); }},
        {"ZIL_IOCTL_I915_GEM_EXECBUFFER2", "an entry's handle names no buffer",
         +[] { return execute(context(), {{999, 0x200000}, {batch(), 0x100000}}); }},
        {"ZIL_IOCTL_I915_GEM_EXECBUFFER2", "the ranges of two entries overlap",
         +[] { return execute(context(), {{buffer(8192), 0x100000}, {batch(), 0x101000}}); }},
        {"ZIL_IOCTL_I915_GEM_EXECBUFFER2", "an entry's `offset` is not a multiple of 4096",
         +[] { return execute(context(), {{batch(), 0x100800}}); }},
        {"ZIL_IOCTL_I915_GEM_EXECBUFFER2", "the batch faults: an unknown command ends it",
         +[] { return execute(context(), {{batch({0x7FFFFFFF, 0x05000000}), 0x100000}}); }},
        {"ZIL_IOCTL_I915_GEM_EXECBUFFER2", "the batch never ends: it chains to itself",
         +[] { return execute(context(), {{batch({0x18800101, 0x100000, 0}), 0x100000}}); }},
        {"ZIL_IOCTL_I915_GEM_CONTEXT_CREATE",
         "the capability budget cannot pay for its session (`ORVANE_CAP_BUDGET=32`)",
         +[] {
	         // A process of its own gets no start from run_case, so the case makes one before it
	         // asks for a context.
	         orvane_host_start();
	         // context() gives 0 when it fails, and errno then holds the reason.
	         return context() ? 0 : errno;
         },
         "ORVANE_CAP_BUDGET=32"},
        {"ZIL_IOCTL_I915_GEM_CONTEXT_DESTROY", "`ctx_id` names no context",
         +[] {
	         zil_i915_gem_context_destroy d{};
	         d.ctx_id = 99;
	         return request(ZIL_IOCTL_I915_GEM_CONTEXT_DESTROY, &d);
         }},
        {"ZIL_IOCTL_I915_GEM_CONTEXT_GETPARAM", "a parameter other than `GTT_SIZE`, `SSEU` and `VM`",
         +[] {
	         return context_param(ZIL_IOCTL_I915_GEM_CONTEXT_GETPARAM, 1,
	                              ZIL_I915_CONTEXT_PARAM_PRIORITY);
         }},
        {"ZIL_IOCTL_I915_GEM_CONTEXT_GETPARAM", "`ctx_id` names no context",
         +[] {
	         // GTT_SIZE is a parameter the getter knows, so context 99 is the only thing wrong.
	         return context_param(ZIL_IOCTL_I915_GEM_CONTEXT_GETPARAM, 99,
	                              ZIL_I915_CONTEXT_PARAM_GTT_SIZE);
         }},
        {"ZIL_IOCTL_I915_GEM_CONTEXT_SETPARAM", "a parameter other than `PRIORITY`, `RECOVERABLE` and `VM`",
         +[] {
	         // The same parameter that the getter serves is refused by the setter; the two lists
	         // share only `VM`.
	         return context_param(ZIL_IOCTL_I915_GEM_CONTEXT_SETPARAM, 1,
	                              ZIL_I915_CONTEXT_PARAM_GTT_SIZE);
         }},
        {"ZIL_IOCTL_I915_QUERY", "`num_items` is not 1",
         +[] {
	         zil_i915_query_item item{};
	         // A valid query, so that the count of 2 is the only thing wrong.
	         item.query_id = ZIL_I915_QUERY_TOPOLOGY_INFO;
	         return query(2, &item);
         }},
        {"ZIL_IOCTL_I915_QUERY", "`items_ptr` is 0", +[] { return query(1, nullptr); }},
        {"ZIL_IOCTL_I915_QUERY", "the item's `query_id` is not `ZIL_I915_QUERY_TOPOLOGY_INFO`",
         +[] {
	         zil_i915_query_item item{};
	         item.query_id = 2;
	         return query(1, &item);
         }},
        {"ZIL_IOCTL_I915_QUERY", "`data_ptr` is set and `length` is below the record's",
         +[] {
	         std::uint8_t data[16] = {};
	         zil_i915_query_item item{};
	         item.query_id = ZIL_I915_QUERY_TOPOLOGY_INFO;
	         // The length is the true size of the array, 16 bytes, which is less than the topology
	         // record needs.
	         item.length = sizeof data;
	         item.data_ptr = reinterpret_cast<std::uintptr_t>(data);
	         return query(1, &item);
         }},

        /* zil_core.h */
        {"zilSetMaster", "always: the record pointer is null",
         +[] { return zilSetMaster(-1) == 0 ? 0 : errno; }},
        {"zilGetMagic", "always", +[] {
	         std::uint32_t magic = 1;
	         return status(zilGetMagic(-1, &magic));
         }},
        {"zilGetDevice", "the descriptor is not 10043",
         +[] {
	         zilDevicePtr device = nullptr;
	         int const result = zilGetDevice(3, &device);
	         // Released whether or not the call succeeded; the result was taken beforehand and is
	         // judged afterwards.
	         zilFreeDevice(&device);
	         return status(result);
         }},

        /* zil_devices.h: the tests' VFS root holds no "/dev/kiv" */
        {"zilOpenRender", "no node exists: nothing makes \"/dev/kiv\"",
         +[] { return status(zilOpenRender(128)); }},
        {"zilOpenControl", "always", +[] { return status(zilOpenControl(64)); }},
        {"zilGetDevices", "there is no \"/dev/kiv\"",
         +[] { return status(zilGetDevices(nullptr, 0)); }},
        {"zilGetDeviceFromDevId", "the naming knows no device number",
         +[] {
	         zilDevicePtr device = nullptr;
	         return status(zilGetDeviceFromDevId(0xE200, 0, &device));
         }},
        {"zilGetDevice2", "the descriptor is -1",
         +[] {
	         zilDevicePtr device = nullptr;
	         return status(zilGetDevice2(-1, 0, &device));
         }},

        /* zil_mode.h */
        {"zilCheckModesettingSupported", "no system variable names the bus id",
         +[] { return status(zilCheckModesettingSupported("pci:0000:00:02.0")); }},
        {"zilModeGetResources", "always",
         +[] { return getter(zilModeGetResources(-1), zilModeFreeResources); }},
        {"zilModeAddFB", "always",
         +[] {
	         std::uint32_t id = 0;
	         return status(zilModeAddFB(-1, 64, 64, 24, 32, 256, buffer(), &id));
         }},
        {"zilModeAtomicCommit", "the request holds no property",
         +[] {
	         zilModeAtomicRequest *req = zilModeAtomicAlloc();
	         // The result is saved because the request has to be freed before the case returns.
	         int const result = zilModeAtomicCommit(-1, req, 0, nullptr);
	         zilModeAtomicFree(req);
	         return status(result);
         }},
};

/* The program's own VFS root, set before the host platform reads its
 * settings (on the first start); a case's own process inherits it. */
struct Vfs_root {
	// The last argument replaces a value that is already in the environment. This object is
	// defined before child_entry, so the variable is also set before a child runs its case.
	Vfs_root() { setenv("ORVANE_VFS_ROOT", ZIL_TEST_VFS_ROOT, 1); }
} const vfs_root;

/* A case in a process of its own: this program, told by ZIL_REFERENCE_CASE
 * which case to run; it prints "error N" and ends. */
struct Child_entry {
	// Runs while static objects are being built, so a child ends before main and no test framework
	// starts in it. Objects of one file are built in the order of their definition, which makes
	// `all` and vfs_root ready here; moving this object above them would break that. Objects of
	// other files may not be built yet, so a case with its own process must not count on them.
	Child_entry()
	{
		char const *index = std::getenv("ZIL_REFERENCE_CASE");
		// Without the variable this is the ordinary test program, which goes on to main.
		if (!index)
			return;
		// An index past the table makes at() throw. Nothing catches it, so the process ends
		// without an "error" line.
		int const error = all.at(std::strtoul(index, nullptr, 10)).run();
		std::printf("error %d\n", error);
		// _exit does not flush stdio, and stdout is a file here and so fully buffered: without
		// this the line would be lost.
		std::fflush(stdout);
		std::fflush(stderr);
		// Skips main, the exit handlers and the destructors of static objects.
		_exit(0);
	}
} const child_entry;

std::string read_all(int fd)
{
	std::string text;
	char chunk[4096];
	// The child wrote through a duplicate of this descriptor, and duplicates share one file
	// offset. It now stands at the end of the output, so reading without the seek would give
	// nothing.
	lseek(fd, 0, SEEK_SET);
	// Stops at the end of the file (0) or at an error (-1), and keeps what was read until then.
	for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;)
		text.append(chunk, std::size_t(got));
	return text;
}

// Runs this same program again with the case's index in its environment, waits for it, and takes
// the error from its stdout and the messages from its stderr. settings is one "NAME=value" or
// empty.
Outcome run_in_own_process(std::size_t index, char const *settings)
{
	std::vector<std::string> env;
	// strncmp gives nonzero for a difference, so an entry is kept only if it is none of the three
	// settings. 15 and 18 are the prefix lengths with the "=". This way a setting of the parent's
	// own environment cannot alter a case.
	for (char **e = environ; *e; e++)
		if (std::strncmp(*e, "ORVANE_DEV_GPU=", 15) && std::strncmp(*e, "ORVANE_RAM_BUDGET=", 18) &&
		    std::strncmp(*e, "ORVANE_CAP_BUDGET=", 18))
			env.push_back(*e);
	// Cannot be a duplicate: with the variable set, Child_entry would have ended the parent before
	// it got here.
	env.push_back("ZIL_REFERENCE_CASE=" + std::to_string(index));
	if (*settings)
		env.push_back(settings);
	std::vector<char *> envp;
	// The pointers lead into the strings of env, so env must not change or grow from here until
	// the spawn.
	for (std::string &e : env)
		envp.push_back(e.data());
	// posix_spawn finds the end of the environment by this null.
	envp.push_back(nullptr);

	// Files take output of any length, so the child cannot block on a full pipe while the parent
	// only waits for it.
	FILE *out = std::tmpfile();
	FILE *err = std::tmpfile();
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	// The child's stdout and stderr go to separate files, which keeps its messages out of the text
	// that is parsed for the error.
	posix_spawn_file_actions_adddup2(&actions, fileno(out), 1);
	posix_spawn_file_actions_adddup2(&actions, fileno(err), 2);
	// Linux resolves this to the running executable, so no path has to be known. It is a writable
	// array because argv takes char pointers that are not const.
	char self[] = "/proc/self/exe";
	char *argv[] = {self, nullptr};
	pid_t pid = -1;
	// -2 means that no result came back: the spawn failed, or the child ended before it printed
	// one. It differs from the -1 with which a case reports a wrong value in a record.
	Outcome outcome{-2, {}};
	if (posix_spawn(&pid, self, &actions, nullptr, argv, envp.data()) == 0) {
		int wstatus = 0;
		// Has to come before the files are read, or the output could be incomplete. The exit
		// status is not looked at; a crash shows as a missing "error" line.
		waitpid(pid, &wstatus, 0);
		int error = -2;
		// The match begins at the start of stdout, so a case that prints there itself would be
		// reported as -2.
		if (std::sscanf(read_all(fileno(out)).c_str(), "error %d", &error) == 1)
			outcome.error = error;
		// Taken even without an error line, so that the messages of a crashed child are kept.
		outcome.written = read_all(fileno(err));
	}
	posix_spawn_file_actions_destroy(&actions);
	// Closing a tmpfile also deletes it.
	std::fclose(out);
	std::fclose(err);
	return outcome;
}

} // namespace

// Returns the table itself and not a copy, because run_case works out a case's index from its
// address.
std::vector<Case> const &cases()
{
	return all;
}

// c must be an element of cases(). For a case with its own process, the distance from the start of
// the table is the index that the child looks up, and a copy of the case would give a meaningless
// one.
Outcome run_case(Case const &c)
{
	// Tests the pointer and not the text: "" also asks for a process of its own.
	if (c.own_process)
		return run_in_own_process(std::size_t(&c - all.data()), c.own_process);
	// Called before every shared case, with its result dropped. Shared cases run in one process,
	// so what one of them creates is still there for the next.
	orvane_host_start();
	// Made after the start, so that the outcome holds what the case writes and not what the start
	// does.
	Stderr_capture capture;
	int const error = c.run();
	return {error, capture.text()};
}

} // namespace Zil::Test::Reference
