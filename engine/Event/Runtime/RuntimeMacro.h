#pragma once
// The linked form of a macro: its member header, five flags and, when the
// macro has a body, its linked graph.

#include "engine/Event/Runtime/RuntimeBaseObject.h"

#include <cstdint>
#include <memory>

namespace vl::event
{
	class InstanceDeserializationContext;
	class RuntimeExecutionUnit;

	class RuntimeMacro : public RuntimeBaseObject
	{
	public:
		explicit RuntimeMacro(InstanceDeserializationContext& context);
		RuntimeMacro(RuntimeMacro&&) noexcept;
		~RuntimeMacro();

		bool GetFlag(std::uint8_t index) const noexcept { return m_flags[index] != 0; }
		// Null when the macro has no body.
		const RuntimeExecutionUnit* GetBody() const noexcept { return m_pBody.get(); }

	private:
		std::uint8_t m_flags[5] = {};
		std::unique_ptr<RuntimeExecutionUnit> m_pBody;
	};
}
