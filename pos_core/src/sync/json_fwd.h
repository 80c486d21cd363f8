#pragma once

#include <nlohmann/json_fwd.hpp>

// The name of a JSON value, for headers that only pass one along; the code that reads or builds one includes
// "sync/json.h".
namespace pos::json {

using Json = nlohmann::ordered_json;

} // namespace pos::json
