/*
 * Turns a table of minors into three request handlers on the fake device. Each handler goes from
 * the request's descriptor through minor_of to an entry of one shared table, and ends with ENODEV
 * when there is none. With an entry, it fills the request's record in place through reply_text or
 * judges the interface version asked for.
 */
#include "devices/node_script.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "orvane/libc.h"
#include "zil.h"

namespace Zil::Test
{

int minor_of(int fd)
{
	struct stat st;
	if (orvane_libc_fstat(fd, &st) != 0)
		return -1;
	return static_cast<int>(orvane_libc_minor(st.st_rdev));
}

namespace
{

/* Stores text as a two-pass reply: its length, and the text when the
 * buffer is there. */
void reply_text(std::string const &text, std::uint64_t &len, char *buf)
{
	// A short buffer gets nothing, yet len still becomes the full size: "i915" with len 3 copies
	// no byte and reports 4. No terminator is written.
	if (buf && len >= text.size())
		std::memcpy(buf, text.data(), text.size());
	len = text.size();
}

} // namespace

void script_nodes(Fake_device &dev, std::map<unsigned, Scripted_device> minors)
{
	// The handlers outlive this call, so they share ownership of the table.
	auto devices = std::make_shared<std::map<unsigned, Scripted_device>>(std::move(minors));
	auto device_of = [devices](Incoming_request &call) -> Scripted_device const * {
		auto it = devices->find(static_cast<unsigned>(minor_of(call.fd)));
		return it == devices->end() ? nullptr : &it->second;
	};

	dev.on(ZIL_IOCTL_VERSION, [device_of](Incoming_request &call) {
		auto device = device_of(call);
		if (!device)
			return -ENODEV;
		auto &r = call.record<zil_version>();
		reply_text(device->name, r.name_len, r.name);
		r.date_len = 0;
		r.desc_len = 0;
		return 0;
	});
	dev.on(ZIL_IOCTL_GET_UNIQUE, [device_of](Incoming_request &call) {
		auto device = device_of(call);
		if (!device)
			return -ENODEV;
		auto &r = call.record<zil_unique>();
		reply_text(device->busid, r.unique_len, r.unique);
		return 0;
	});
	dev.on(ZIL_IOCTL_SET_VERSION, [device_of](Incoming_request &call) {
		auto device = device_of(call);
		if (!device)
			return -ENODEV;
		auto &r = call.record<zil_set_version>();
		// Only 1.4 can be refused; other versions succeed whatever the device.
		if (r.di_major == 1 && r.di_minor == 4 && !device->accepts_1_4)
			return -EINVAL;
		return 0;
	});
}

} // namespace Zil::Test
