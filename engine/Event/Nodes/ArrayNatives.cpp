// The array routines of the eight base element types and their tables.

#include "engine/Core/String.h"
#include "engine/Event/Nodes/ArrayIntrinsicLibraryImpl.h"
#include "engine/Event/Nodes/ForEachLoopData.h"
#include "sdk/System/StringConversion.h"

namespace vl::event
{
	template class ArrayIntrinsicLibrary<std::int32_t>;
	template class ArrayIntrinsicLibrary<float>;
	template class ArrayIntrinsicLibrary<std::uint8_t>;
	template class ArrayIntrinsicLibrary<bool>;
	template class ArrayIntrinsicLibrary<core::String>;
	template class ArrayIntrinsicLibrary<void*>;
	template class ArrayIntrinsicLibrary<std::uint64_t>;
	template class ArrayIntrinsicLibrary<uint128_t>;

	namespace
	{
		// A value type's key, registered under the type registry's name of it.
		template <class T>
		void registerBaseValueArrays(core::VariableType kind)
		{
			const core::TypeId key(kind);
			ArrayIntrinsicLibrary<T>::Register(key, sys::toUtf8(key.ToString()));
		}
	}

	std::unordered_map<core::TypeId, BaseArrayInstrinsicLibrary::Functions, BaseArrayInstrinsicLibrary::KeyHash>& BaseArrayInstrinsicLibrary::Tables()
	{
		static std::unordered_map<core::TypeId, Functions, KeyHash> s_mFunctions;
		return s_mFunctions;
	}

	const BaseArrayInstrinsicLibrary::Functions* BaseArrayInstrinsicLibrary::GetFunctions(core::TypeId elementType) noexcept
	{
		const auto found = Tables().find(elementType);
		return found == Tables().end() ? nullptr : &found->second;
	}

	bool BaseArrayInstrinsicLibrary::InsertFunctions(core::TypeId elementType, const Functions& functions)
	{
		return Tables().try_emplace(elementType, functions).second;
	}

	void BaseArrayInstrinsicLibrary::RegisterBaseTypes()
	{
		static const bool registered = []
		{
			ForEachLoopData::Register();
			registerBaseValueArrays<std::int32_t>(core::VariableType::Int);
			registerBaseValueArrays<float>(core::VariableType::Float);
			registerBaseValueArrays<std::uint8_t>(core::VariableType::Byte);
			registerBaseValueArrays<bool>(core::VariableType::Bool);
			registerBaseValueArrays<core::String>(core::VariableType::String);
			ArrayIntrinsicLibrary<void*>::Register(core::TypeId(core::VariableType::Object), "Object");
			ArrayIntrinsicLibrary<std::uint64_t>::Register(core::TypeId(core::VariableType::Int, 1), "Dword");
			ArrayIntrinsicLibrary<uint128_t>::Register(core::TypeId(core::VariableType::Int, 2), "Qword");
			return true;
		}();
		(void)registered;
	}

	void registerArrayIntrinsics()
	{
		static const bool registered = []
		{
			BaseArrayInstrinsicLibrary::RegisterBaseTypes();
			// The bounds natives take a value and an array address; RandomArrayIndex takes the size.
			SymbolRegistry::SetNativeCallStackEffect(SymbolRegistry::RegisterNativeCall(WRAP_NAME, &impl::wrapToArrayBounds), 12, 4);
			SymbolRegistry::SetNativeCallStackEffect(SymbolRegistry::RegisterNativeCall(CLAMP_NAME, &impl::clampToArrayBounds), 12, 4);
			SymbolRegistry::SetNativeCallStackEffect(SymbolRegistry::RegisterNativeCall(RANDOM_ARRAY_INDEX_NAME, &impl::randomArrayIndex), 4, 4);
			return true;
		}();
		(void)registered;
	}
}
