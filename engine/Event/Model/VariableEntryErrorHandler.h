#pragma once
// Mixes the compile-time checks of variable getter and setter nodes into a
// node type: the entry's custom compile-error check runs the handler's
// CheckVariableErrors. The handler (a getter or a setter handler) provides
//     void CheckVariableErrors(CompilationErrorContext& context) const;
// and ends it with its own virtual OnCheckCustomCompileErrorsVariable.

#include "engine/Event/Model/Declaration.h"
#include "engine/Event/Model/RegistryEntry.h"

#include <cstdint>
#include <utility>

namespace vl::event
{
	class CompilationErrorContext;

	namespace impl
	{
		template <class Entry, class Handler>
		class VariableEntryErrorHandler : public Entry, public Handler
		{
		public:
			// The arguments of a RegistryEntry with a fixed declaration.
			VariableEntryErrorHandler(TargetType targetType, Declaration declaration, std::uint8_t watchedAttributeSlot, bool watchingData)
				: Entry(targetType, std::move(declaration), watchedAttributeSlot, watchingData)
			{
			}

		protected:
			void OnCheckCustomCompileErrors(CompilationErrorContext& context) const override { Handler::CheckVariableErrors(context); }
		};
	}
}
