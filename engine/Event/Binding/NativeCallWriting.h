#pragma once
// What every bound native function's compile shares, whatever its signature:
// the names of its registered call variants and return-default natives, and
// the writing of one call into byte code (return targets, arguments, the
// functor call of the variant's wrapper, the null-checked form with its
// default returns). The per-signature templates (BytecodeBindEntry.h) only
// supply the argument pushes and the wrappers.

#include "engine/Core/TypeId.h"
#include "engine/Core/VariableView.h"
#include "engine/Event/Binding/FunctorCDataType.h"
#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/FunctionRef.h"
#include "sdk/System/StringView.h"
#include "sdk/System/Vector.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vl::core
{
	class Variable;
}

namespace vl::event
{
	class BaseCompilationCallContext;
	class BytecodeGenerator;
	class CompilationCallContext;
	class CompilationConstCallContext;
	class CompilationContext;
	class ConstexprEvaluationContext;
	struct AttributeStorageContext;
	enum class AttributeStorageType : std::uint8_t;

	namespace impl
	{
		class BytecodeBindEntryBase
		{
		public:
			struct CompileParams
			{
				// Only a function with returns uses a promoted variant.
				bool hasReturns = false;
				bool member = false;
				// The returns can travel on the script stack (primitives, enums,
				// object pointers). Otherwise a const call in a context that is
				// not promoted still writes them through targets and pushes the
				// targets' addresses, the stack form of such values.
				bool returnsOnStack = true;
				sys::FunctionRef<void(BaseCompilationCallContext&)> writeArguments;
				// Present for class calls: pushes the bound object and checks it.
				sys::FunctionRef<bool(BaseCompilationCallContext&)> writeNullCheck;
				sys::FunctionRef<void(BaseCompilationCallContext&, bool)> writeArgumentsAfterCheck;
			};

			BytecodeBindEntryBase() = default;

			void RegisterCall(bool nullChecked, bool promoted, FunctorCDataIdentity<> identity) noexcept;
			void RegisterReturnDefaults(sys::WStringView nodeName, bool stack, NativeCallFunction function);
			void ExecuteCompile(CompilationContext& context, bool isConst, const CompileParams& params) const;
			void WriteBaseCall(BaseCompilationCallContext& context, bool nullChecked, bool promoted,
				sys::ArrayView<const LocalLocation, std::uint8_t> locations) const;
			void WriteDefaultReturns(BaseCompilationCallContext& context, bool promoted) const;
			// The arguments and the call, behind the bound object's null check for a class call.
			void WriteArgumentsAndCall(BaseCompilationCallContext& context, const CompileParams& params, bool promoted,
				sys::ArrayView<const LocalLocation, std::uint8_t> locations) const;
			void EnsurePromoted(bool, bool, const CompileParams&) const noexcept {}

			sys::StringView GetReturnDefaults(bool stack) const noexcept { return stack ? m_returnDefaultsStack : m_returnDefaults; }
			FunctorCDataIdentity<> GetCall(bool nullChecked, bool promoted) const noexcept { return m_calls[nullChecked][promoted]; }

		private:
			void CompileConst(CompilationContext& context, const CompileParams& params) const;
			void CompileCall(CompilationContext& context, const CompileParams& params) const;

			sys::StringView m_returnDefaults;
			sys::StringView m_returnDefaultsStack;
			// [null-checked][promoted]
			FunctorCDataIdentity<> m_calls[2][2];
		};

		// Return targets of a call, last return first: each target's address
		// goes onto the script stack; locals are listed to be marked
		// initialised once the call has written them.
		void preparePromotedReturnsConst(CompilationConstCallContext& context, std::vector<LocalLocation>& locations);
		void preparePromotedReturns(CompilationCallContext& context, std::vector<LocalLocation>& locations);

		void writeCallNative(BytecodeGenerator& generator, sys::StringView name);
		void writeCallNativeMember(BaseCompilationCallContext& context, sys::StringView name);
		void writeLoadContext(BaseCompilationCallContext& context);
		void writeLoadDt(BaseCompilationCallContext& context);
		void writePushLastOutputSlot(BaseCompilationCallContext& context);
		void compileAccessAttributeImpl(BaseCompilationCallContext& context, std::uint8_t index);

		// The return storage of a binding whose return follows the node's
		// wildcard: by address for a wildcard connected by reference;
		// otherwise by the resolved type: single bool, float, int, byte,
		// object and enum values travel as values, a struct as its
		// registration says, strings and arrays by address.
		struct WildcardReturnStorageComposite
		{
			static AttributeStorageType QueryDynamicReturnStorageType(const AttributeStorageContext& context);
		};

		// An object result written into its target: where the type's script
		// values are counted, the target owns a count of the object.
		void constructObjectResult(void* target, void* object, std::uint8_t objectType) noexcept;

		// The registered name of an object type (or a struct type's name); empty when there is none.
		sys::WStringView getInstanceName(core::TypeId type);

		// "{}_wrapper{}{}" with "_promoted" and "_nullchecked".
		std::string makeBindCallName(sys::WStringView nodeName, bool nullChecked, bool promoted);
		// Registered once per class: takes the pushed object reference and pushes the 8-byte pointer the null check tests.
		sys::StringView registerNullCheckNative(core::TypeId type);

		// A constexpr binding folded while compiling: the constant of attribute
		// `slot` (none when it is not known) and the hand-over of its result.
		std::optional<core::ConstVariableView> queryConstexprAttribute(const ConstexprEvaluationContext& context, std::uint8_t slot);
		void returnConstexprValue(ConstexprEvaluationContext& context, const core::Variable& value);
		// The results of a group, one per return in order.
		void returnConstexprValues(ConstexprEvaluationContext& context, sys::Vector<core::Variable, std::uint8_t>&& values);

		// Thrown by wrappers whose bound object is missing.
		[[noreturn]] void throwNoGameSystem();
		[[noreturn]] void throwNullBoundObject();
	}
}
