#pragma once
// "Return": leaves the script method it stands in and delivers the method's
// return values. Its inputs follow the method's returns, one per value, named
// and typed like it; with "ReturnDefaults" set it has none and returns every
// type's default instead.
//
// The returns lie in the method's frame as its caller reserved them before
// pushing the arguments (the layout of GenericCall.h): above the arguments,
// the first return highest, a value that cannot live on the script stack as
// a pointer to its room. Method calls read them from there.

#include "engine/Core/TypeId.h"
#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Nodes/IntrinsicRegistryEntry.h"
#include "sdk/System/Vector.h"

#include <cstdint>

namespace vl::event
{
	class RuntimeMethod;

	// One return value of a method as its body sees it.
	struct MethodReturnSlot
	{
		core::TypeId type;
		LocalLocation location;
		// The slot holds a pointer to the value's room.
		bool indirect = false;
	};

	// The method's returns in declaration order.
	sys::Vector<MethodReturnSlot, std::uint8_t> getMethodReturnSlots(const RuntimeMethod& method);

	class ReturnIntrinsic final : public IntrinsicCommand<ReturnIntrinsic>
	{
	public:
		struct Data final : CommandData<Data>
		{
			static CommandDataDeclaration GenerateDeclaration();
			// False for no data or data of another kind.
			static bool ReturnsDefaults(const BaseCommandData* data) noexcept;

			bool m_returnDefaults = false;
		};

		ReturnIntrinsic();
		~ReturnIntrinsic() override;

		void CheckIsValidAt(ValidityContext& context) const override;

	protected:
		void OnGenerateDynamicDeclaration(const EvaluationContext& context, DynamicDeclaration& declaration) const override;
		sys::Pointer<BaseCommandData> OnCreateData() const override;
		// A finalizer cannot deliver results: only a Return without inputs may end it.
		void OnPrecompile(PrecompilationContext& context) const override;
		void OnCompileIntrinsic(CompilationCallContext& context) const override;
	};

	namespace impl
	{
		void registerReturnIntrinsic();
	}
}
