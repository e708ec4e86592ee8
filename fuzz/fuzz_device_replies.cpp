/*
 * The C API's getters over a device that answers with arbitrary records and
 * counts: the scripted fake device serves every request from the input.
 *
 * The input is a sequence of up to max_steps calls; each starts with a
 * selector byte (the getter, by index) and a 4-byte object id. The getter's
 * requests then take their answers from the bytes that follow, in order:
 *
 *   verdict byte   0xf0-0xff: the request fails with an errno of a table;
 *                  else it succeeds;
 *   record         as many bytes as the request code's size: every field
 *                  of the reply, except the addresses that the client put
 *                  in (reply_records.h);
 *   elements       for each array of the reply: as many elements as both
 *                  the count offered in the request and the count of the
 *                  reply admit, the rest of the array left as it is.
 *
 * The counts of a reply come from the record bytes: mostly below 32, a few
 * up to 65535 (bytes 0xe0 and up), and negative ones where the field is
 * signed (0xf8 and up). Once the input is used up, every reply is zero.
 *
 * Each result the caller sees is checked: every count that comes with an
 * array has a non-null array with that many readable entries (ASan sees a
 * read past it), or is 0; texts are NUL-terminated; every result is freed
 * (LeakSanitizer sees the rest).
 */
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fuzz/fuzz_input.h"
#include "fuzz/reply_records.h"
#include "support/fake_device.h"
#include "zil_core.h"
#include "zil_legacy.h"
#include "zil_mode.h"

namespace
{

constexpr unsigned max_steps = 32;
constexpr int device_fd = 7;

Fuzz::Input *input;

/* ---- the device ---- */

std::uint64_t load(std::uint8_t const *at, std::size_t size)
{
	std::uint64_t value = 0;
	std::memcpy(&value, at, size);
	return value;
}

void store(std::uint8_t *at, std::size_t size, std::uint64_t value)
{
	std::memcpy(at, &value, size);
}

/* The reply's count from the arbitrary bytes of its field. */
std::uint64_t reply_count(std::uint64_t raw, bool is_signed)
{
	std::uint8_t const low = std::uint8_t(raw);
	if (is_signed && low >= 0xf8)
		return std::uint32_t(low == 0xff ? INT32_MIN : -int(low - 0xf7));
	if (low >= 0xe0)
		return (raw >> 8) & 0xffffu;
	return low & 0x1fu;
}

/* The element count that an array of the request offers. */
std::uint64_t offered(std::uint64_t raw, std::size_t size, bool is_signed)
{
	if (is_signed) {
		std::int64_t const v = std::int32_t(std::uint32_t(raw));
		return v < 0 ? 0 : std::uint64_t(v);
	}
	return size == 4 ? std::uint32_t(raw) : raw;
}

std::size_t element_size(Fuzz::Reply_array const &a, std::uint32_t flags)
{
	bool const named = flags & (ZIL_MODE_PROP_ENUM | ZIL_MODE_PROP_BITMASK);
	bool const blob = flags & ZIL_MODE_PROP_BLOB;
	switch (a.element) {
	case Fuzz::Element::property_enums:
		return named ? sizeof(struct zil_mode_property_enum) : blob ? 4 : 0;
	case Fuzz::Element::property_values:
		return !named && blob ? 4 : 8;
	default:
		return a.size;
	}
}

int answer(Zil::Test::Incoming_request &call)
{
	static int const errors[] = {EINVAL, ENOENT, EFAULT, EPERM, ENOMEM, ENODEV, EINTR, EAGAIN};
	if (input->take<std::uint8_t>() >= 0xf0)
		return -errors[input->below(sizeof errors / sizeof errors[0])];

	Fuzz::Reply_record const *r = Fuzz::reply_record(call.code);
	if (!r || !call.arg)
		return 0;
	auto *const rec = static_cast<std::uint8_t *>(call.arg);
	std::size_t const size = ZIL_IOC_SIZE(call.code);

	/* what the client put in: the offered counts and the addresses */
	std::uint8_t sent[1 << 13];
	std::memcpy(sent, rec, size);
	input->bytes(rec, size);
	if (r->kept_size)
		std::memcpy(rec + r->kept_at, sent + r->kept_at, r->kept_size);

	std::uint64_t counts[4], capacity[4];
	for (std::size_t i = 0; i < r->count; i++) {
		Fuzz::Reply_array const &a = r->arrays[i];
		std::memcpy(rec + a.ptr_at, sent + a.ptr_at, 8);
		capacity[i] = offered(load(sent + a.count_at, a.count_size), a.count_size,
		                      a.count_signed);
		counts[i] = reply_count(load(rec + a.count_at, a.count_size), a.count_signed);
	}
	/* several arrays may share one count: each keeps the first one's */
	for (std::size_t i = 0; i < r->count; i++) {
		Fuzz::Reply_array const &a = r->arrays[i];
		for (std::size_t j = 0; j < i; j++)
			if (r->arrays[j].count_at == a.count_at)
				counts[i] = counts[j];
		store(rec + a.count_at, a.count_size, counts[i]);
	}

	std::uint32_t flags = 0;
	if ((call.code & 0xffu) == (ZIL_IOCTL_MODE_GETPROPERTY & 0xffu))
		flags = std::uint32_t(load(rec + offsetof(Fuzz::Property, flags), 4));
	/* every array is checked before any is written: a device that meets
	 * a null address fails the request and writes nothing */
	std::uint8_t *dst[4];
	std::size_t bytes[4];
	for (std::size_t i = 0; i < r->count; i++) {
		Fuzz::Reply_array const &a = r->arrays[i];
		std::size_t const elem = element_size(a, flags);
		std::uint64_t n = counts[i];
		std::uint64_t cap = capacity[i];
		/* a blob property's values array holds one length per blob */
		if (a.element == Fuzz::Element::property_values && elem == 4) {
			n = counts[1];
			cap = capacity[1];
		}
		if (a.count_signed && std::int64_t(std::int32_t(n)) < 0)
			n = 0;
		n = n < cap ? n : cap;
		dst[i] = reinterpret_cast<std::uint8_t *>(std::uintptr_t(load(rec + a.ptr_at, 8)));
		bytes[i] = std::size_t(n) * elem;
		if (bytes[i] && !dst[i])
			return -EFAULT;
	}
	for (std::size_t i = 0; i < r->count; i++)
		if (bytes[i])
			input->bytes(dst[i], bytes[i]);
	return 0;
}

/* ---- the checks ---- */

volatile std::uint8_t sink;

/* Reads count entries of size bytes; a non-zero count needs an array. */
void readable(void const *array, long long count, std::size_t size, char const *what)
{
	if (count < 0) {
		std::fprintf(stderr, "%s: %lld\n", what, count);
		Fuzz::fail("a negative count");
	}
	if (count == 0)
		return;
	if (!array) {
		std::fprintf(stderr, "%s: %lld entries\n", what, count);
		Fuzz::fail("a count without its array");
	}
	auto const *bytes = static_cast<std::uint8_t const *>(array);
	std::uint8_t sum = 0;
	for (std::size_t i = 0; i < std::size_t(count) * size; i++)
		sum ^= bytes[i];
	sink = sum;
}

/* A text of len readable bytes and a NUL after them. */
void text(char const *s, long long len, char const *what)
{
	if (!s)
		Fuzz::fail("a text that is null");
	readable(s, len + 1, 1, what);
	if (len >= 0 && s[len] != '\0')
		Fuzz::fail("a text without its NUL");
}

void check(zilVersion *v)
{
	if (!v)
		return;
	text(v->name, v->name_len, "version name");
	text(v->date, v->date_len, "version date");
	text(v->desc, v->desc_len, "version desc");
	zilFreeVersion(v);
}

void check(zilModeResources *r)
{
	if (!r)
		return;
	readable(r->fbs, r->count_fbs, 4, "resources fbs");
	readable(r->crtcs, r->count_crtcs, 4, "resources crtcs");
	readable(r->connectors, r->count_connectors, 4, "resources connectors");
	readable(r->encoders, r->count_encoders, 4, "resources encoders");
	zilModeFreeResources(r);
}

void check(int fd, zilModeConnector *c)
{
	if (!c)
		return;
	readable(c->modes, c->count_modes, sizeof *c->modes, "connector modes");
	readable(c->props, c->count_props, 4, "connector props");
	readable(c->prop_values, c->count_props, 8, "connector prop values");
	readable(c->encoders, c->count_encoders, 4, "connector encoders");
	zilModeConnectorGetPossibleCrtcs(fd, c);
	zilModeFreeConnector(c);
}

void check(zilModeProperty *p)
{
	if (!p)
		return;
	readable(p->values, p->count_values, 8, "property values");
	readable(p->enums, p->count_enums, sizeof *p->enums, "property enums");
	readable(p->blob_ids, p->count_blobs, 4, "property blob ids");
	zilModeFreeProperty(p);
}

void check(zilModePropertyBlob *b)
{
	if (!b)
		return;
	readable(b->data, b->length, 1, "blob data");
	/* the walk ends: at most one pair per byte of the blob */
	zilModeFormatModifierIterator it{};
	std::uint64_t pairs = 0;
	while (zilModeFormatModifierBlobIterNext(b, &it))
		if (++pairs > b->length)
			Fuzz::fail("a walk of more pairs than the blob has bytes");
	zilModeFreePropertyBlob(b);
}

void check(zilModeObjectProperties *p)
{
	if (!p)
		return;
	readable(p->props, p->count_props, 4, "object props");
	readable(p->prop_values, p->count_props, 8, "object prop values");
	zilModeFreeObjectProperties(p);
}

void get_stats(int fd)
{
	zilStats stats;
	std::memset(&stats, 0xa5, sizeof stats);
	if (zilGetStats(fd, &stats) != 0)
		return;
	if (stats.count > ZIL_STATS_ENTRIES)
		Fuzz::fail("more statistics than entries");
	for (std::uint64_t i = 0; i < stats.count; i++) {
		zilStatsEntry const &e = stats.data[i];
		for (char const *label : {e.long_format, e.long_name, e.rate_format, e.rate_name,
		                          e.mult_names})
			if (label)
				sink = std::uint8_t(std::strlen(label));
	}
}

void get_gamma(int fd, std::uint32_t id)
{
	std::uint32_t const size = id >> 24;
	std::uint16_t *ramps = new std::uint16_t[3 * std::size_t(size) + 1];
	zilModeCrtcGetGamma(fd, id & 0xffffff, size, ramps, ramps + size, ramps + 2 * size);
	delete[] ramps;
}

void step(int fd, unsigned which, std::uint32_t id)
{
	switch (which) {
	case 0:
		return check(zilGetVersion(fd));
	case 1:
		if (char *busid = zilGetBusid(fd)) {
			sink = std::uint8_t(std::strlen(busid));
			zilFreeBusid(busid);
		}
		return;
	case 2:
		return check(zilModeGetResources(fd));
	case 3:
		return check(fd, zilModeGetConnector(fd, id));
	case 4:
		return check(fd, zilModeGetConnectorCurrent(fd, id));
	case 5:
		if (zilModeEncoder *e = zilModeGetEncoder(fd, id))
			zilModeFreeEncoder(e);
		return;
	case 6:
		if (zilModeCrtc *c = zilModeGetCrtc(fd, id))
			zilModeFreeCrtc(c);
		return;
	case 7:
		if (zilModePlaneResources *r = zilModeGetPlaneResources(fd)) {
			readable(r->planes, r->count_planes, 4, "plane ids");
			zilModeFreePlaneResources(r);
		}
		return;
	case 8:
		if (zilModePlane *p = zilModeGetPlane(fd, id)) {
			readable(p->formats, p->count_formats, 4, "plane formats");
			zilModeFreePlane(p);
		}
		return;
	case 9:
		if (zilModeFB *f = zilModeGetFB(fd, id))
			zilModeFreeFB(f);
		return;
	case 10:
		if (zilModeFB2 *f = zilModeGetFB2(fd, id))
			zilModeFreeFB2(f);
		return;
	case 11:
		return check(zilModeObjectGetProperties(fd, id, id ^ 0xcccccccc));
	case 12:
		return check(zilModeGetProperty(fd, id));
	case 13:
		return check(zilModeGetPropertyBlob(fd, id));
	case 14:
		if (zilModeLesseeList *l = zilModeListLessees(fd)) {
			readable(l->lessees, l->count, 4, "lessees");
			zilFree(l);
		}
		return;
	case 15:
		if (zilModeObjectList *l = zilModeGetLease(fd)) {
			readable(l->objects, l->count, 4, "leased objects");
			zilFree(l);
		}
		return;
	case 16:
		if (zilBufInfoPtr info = zilGetBufInfo(fd)) {
			readable(info->list, info->count, sizeof *info->list, "buffer pools");
			zilFree(info->list);
			zilFree(info);
		}
		return;
	case 17:
		if (zilBufMapPtr map = zilMapBufs(fd)) {
			readable(map->list, map->count, sizeof *map->list, "mapped buffers");
			zilUnmapBufs(map);
		}
		return;
	case 18: {
		std::uint64_t offset, handle, magic, iocs;
		std::uint32_t size, type, flags;
		std::int32_t mtrr, auth, pid, uid;
		zilGetMap(fd, std::int32_t(id), &offset, &size, &type, &flags, &handle, &mtrr);
		zilGetClient(fd, std::int32_t(id), &auth, &pid, &uid, &magic, &iocs);
		return;
	}
	case 19: {
		int count = -1;
		std::uint32_t *list = zilGetReservedContextList(fd, &count);
		if (list)
			readable(list, count, 4, "reserved contexts");
		zilFreeReservedContextList(list);
		return;
	}
	case 20:
		return get_stats(fd);
	default:
		return get_gamma(fd, id);
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const *data, std::size_t size)
{
	Fuzz::Input in(data, size);
	input = &in;
	{
		Zil::Test::Fake_device dev;
		dev.otherwise(answer);
		/* the buffers that MAP_BUFS names are no mappings of ours */
		dev.munmap_handler = [](Zil::Test::Munmap_call const &) { return 0; };
		for (unsigned i = 0; i < max_steps && !in.empty(); i++) {
			unsigned const which = in.take<std::uint8_t>() % 22;
			step(device_fd, which, in.take<std::uint32_t>());
		}
	}
	input = nullptr;
	return 0;
}
