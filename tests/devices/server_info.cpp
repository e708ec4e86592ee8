/*
 * Keeps what arrives through the callbacks of a server info record, for tests to look at. The
 * callbacks get no pointer to the object, so they write to one file-wide state that the accessors
 * read; two objects alive at once would mix. The constructor clears that state before it installs
 * the record, and the destructor only uninstalls it.
 */
#include "devices/server_info.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace Zil::Test
{

namespace
{

struct State {
	std::vector<std::string> messages;
	std::vector<std::string> modules;
	Test_server_info::Perms perms{};
	int load_answer = 0;
	unsigned perms_calls = 0;
};

State state;

int debug_print(char const *format, va_list ap)
{
	char text[1024];
	// A message over 1023 characters is stored cut, and said() compares that cut text; n is still
	// the full length.
	int n = std::vsnprintf(text, sizeof(text), format, ap);
	state.messages.emplace_back(text);
	return n;
}

int load_module(char const *name)
{
	state.modules.emplace_back(name);
	return state.load_answer;
}

void get_perms(std::int32_t *gid, std::uint16_t *mode)
{
	state.perms_calls++;
	*gid = state.perms.group;
	*mode = state.perms.mode;
}

} // namespace

Test_server_info::Test_server_info(std::optional<Perms> perms, std::optional<int> load_answer)
{
	state = State{};
	_info.debug_print = debug_print;
	// Without perms the entry stays null, which lets a test run with no permission callback.
	if (perms) {
		state.perms = *perms;
		_info.get_perms = get_perms;
	}
	if (load_answer) {
		state.load_answer = *load_answer;
		_info.load_module = load_module;
	}
	zilSetServerInfo(&_info);
}

Test_server_info::~Test_server_info()
{
	zilSetServerInfo(nullptr);
}

std::vector<std::string> const &Test_server_info::messages() const
{
	return state.messages;
}

bool Test_server_info::said(std::string const &text) const
{
	return std::find(state.messages.begin(), state.messages.end(), text) !=
	       state.messages.end();
}

unsigned Test_server_info::get_perms_calls() const
{
	return state.perms_calls;
}

std::vector<std::string> const &Test_server_info::modules_loaded() const
{
	return state.modules;
}

} // namespace Zil::Test
