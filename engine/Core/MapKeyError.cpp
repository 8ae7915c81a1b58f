#include "engine/Core/MapKeyError.h"

#include <stdexcept>

namespace vl::core::impl
{
	void throwInvalidMapKey() { throw std::out_of_range("invalid unordered_map<K, T> key"); }
}
