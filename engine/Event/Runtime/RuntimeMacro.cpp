#include "engine/Event/Runtime/RuntimeMacro.h"

#include "engine/Event/Binding/RuntimeDeclaration.h"
#include "engine/Event/Runtime/InstanceDeserializationContext.h"
#include "sdk/File/FileStream.h"

namespace vl::event
{
	RuntimeMacro::RuntimeMacro(InstanceDeserializationContext& context)
	{
		file::InFileStream& stream = context.GetStream();
		const RuntimeInstancePool& pool = context.GetPool();
		impl::readRuntimeBaseObject(*this, stream, sys::WStringView(pool.vCharacters.Data(), pool.vCharacters.Size()));
		for (std::uint8_t& flag : m_flags)
			flag = stream.ReadBool();
		if (stream.ReadBool())
			m_pBody = std::make_unique<RuntimeExecutionUnit>(stream);
	}

	RuntimeMacro::RuntimeMacro(RuntimeMacro&&) noexcept = default;
	RuntimeMacro::~RuntimeMacro() = default;
}
