// The storage text parser on arbitrary text. The first byte picks the type;
// the rest are UTF-16 units, two bytes each. Parsing never fails; the value
// it gives must have texts of its own, and its storage text must parse again.
// A single number whose text the files' check takes must give a storage
// text that the check takes as well.

#include "FuzzTypes.h"

#include "engine/Core/Variable.h"
#include "engine/Core/VariableParseContext.h"
#include "engine/Core/VariableText.h"
#include "engine/Core/VariableView.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{
	using namespace vl;

	// Parse errors (a refused SELF, an unknown key) are expected here: they
	// go nowhere instead of into the log.
	void ignoreError(sys::StringView) {}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
	if (size < 1)
		return 0;
	const auto& types = fuzz::fuzzTypes();
	const core::TypeId type = types[data[0] % types.size()];
	std::u16string text((size - 1) / 2, u'\0');
	if (!text.empty())
		std::memcpy(text.data(), data + 1, text.size() * sizeof(char16_t));

	const core::VariableParseContext context(core::VariableParseContext::ErrorCallback(&ignoreError),
											 data[0] & 0x80 ? core::makeAllSelfContext() : core::makeNoneSelfContext());
	(void)core::isValidStringForType(text, type);
	const core::Variable value = core::stringToVariable(type, text, context);
	if (value.GetTypeId() != type)
		__builtin_trap();
	const std::u16string storage = value.ToView().ToString(true);
	(void)value.ToView().ToDisplayString();
	if (!type.IsArray())
	{
		bool checked = true;
		try
		{
			core::impl::checkNumberText(type.GetType(), text);
		}
		catch (const core::ValueTextError&)
		{
			checked = false;
		}
		if (checked)
			core::impl::checkNumberText(type.GetType(), storage);
	}
	const core::Variable again = core::stringToVariable(type, storage, context);
	(void)again.ToView().ToString(false);
	return 0;
}
