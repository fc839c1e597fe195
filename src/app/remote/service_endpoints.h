// Addresses of the program's own web service: https://{host}/info.json, /config.json and
// /report. The host is the production host, or the test host while TEST_MODE is set (looked at
// on every call); both are build settings (CMake ORVELLE_SERVICE_HOST and
// ORVELLE_SERVICE_TEST_HOST). A run may replace the whole base (the console's endpoints file, a
// test server on loopback), which then holds whatever TEST_MODE says.
#pragma once

#include <string>

namespace orvelle::app {

// The build's host names.
std::string service_production_host();
std::string service_test_host();

// "scheme://host[:port][/prefix]"; a trailing "/" is dropped. An empty text restores the hosts.
void set_service_base_url(std::string base_url);
// The replacement, or "https://" and the host that TEST_MODE selects.
std::string service_base_url();

std::string get_info_url();
std::string get_config_url();
std::string get_report_url();

}  // namespace orvelle::app
