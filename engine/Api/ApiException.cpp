#include "engine/Api/ApiException.h"

#include "engine/Api/Log.h"

#include <string>

namespace vl::api
{
	void throwError(sys::StringView message)
	{
		std::string text(message.Data(), message.Size());
		Log::Error(nullptr, text);
		throw ApiException(text);
	}
}
