/*
 * A server info record for device tests, installed while the object lives:
 * collects the messages of zilMsg and, when asked, reports node permissions
 * and answers module loading.
 */
#ifndef ZIL_TEST_DEVICES_SERVER_INFO_H
#define ZIL_TEST_DEVICES_SERVER_INFO_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zil.h"

namespace Zil::Test
{

class Test_server_info
{
public:
	struct Perms {
		std::int32_t group;
		std::uint16_t mode;
	};

	/* perms: what get_perms reports (no get_perms entry without);
	 * load_module: its answer (no load_module entry without). */
	explicit Test_server_info(std::optional<Perms> perms = std::nullopt,
	                          std::optional<int> load_module = std::nullopt);
	~Test_server_info();
	Test_server_info(Test_server_info const &) = delete;
	Test_server_info &operator=(Test_server_info const &) = delete;

	/* Every message so far, one text per zilMsg call. */
	std::vector<std::string> const &messages() const;
	/* Whether one message equals text. */
	bool said(std::string const &text) const;

	unsigned get_perms_calls() const;
	std::vector<std::string> const &modules_loaded() const;

private:
	zilServerInfo _info{};
};

} // namespace Zil::Test

#endif
