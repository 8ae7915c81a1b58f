#pragma once
// Run-time casts between script classes. A value is an instance of a class
// when its class path is the class's own path (the same pointer) or a longer
// path that starts with it. Built-in casts take script instance objects and
// yield their owners; custom casts take engine objects whose class path a
// cast helper's function supplies, and yield the value itself. Compiled code
// calls the natives and functors registered here with the target class (and
// the target location) resolved at compile time.

#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <string>

namespace vl::event
{
	class BytecodeDeserializeStream;
	class BytecodeFormatStream;
	class BytecodeSerializeStream;
	class TypeInfoData;

	namespace impl
	{
		// The class path of a non-null value of a cast helper.
		using TypeChainFunction = const std::uint8_t* (*)(const void* value);

		// The registered names of one cast helper's functors; they stay valid until the process ends.
		struct CustomCastFunctions
		{
			sys::StringView instanceOf;
			sys::StringView constCast;
			sys::StringView constCastInfo;
			sys::StringView constCastInfoInverse;
			sys::StringView castInfo;
			sys::StringView typeCastForced;
		};

		// The target class of a cast functor.
		struct TypeInfoReference
		{
			const TypeInfoData* type = nullptr;

			const std::uint8_t* GetChain() const noexcept;
			// By the class name, as the class is found again when code is read.
			std::uint64_t Hash() const noexcept;
			friend bool operator==(TypeInfoReference, TypeInfoReference) noexcept = default;
		};

		// The object type a location cast stores, with the reference increment of its values.
		struct AddRefObjectWrapper
		{
			std::uint8_t objectType = 0xFF;
			void (*addRef)(void* object) = nullptr;

			static AddRefObjectWrapper Make(std::uint8_t objectType);
			std::uint64_t Hash() const noexcept;
			friend bool operator==(AddRefObjectWrapper, AddRefObjectWrapper) noexcept = default;
		};

		// The value with class path `own` is an instance of the class with path `wanted`.
		bool isCompatibleTypeChain(const std::uint8_t* wanted, const std::uint8_t* own) noexcept;

		// Registers the built-in cast natives and functors; later calls register nothing.
		void initCasts();
		bool areCastsInitialized() noexcept;
		// The names of "CastDummy" and "CastInfo" (empty before initCasts).
		sys::StringView getCastDummyName() noexcept;
		sys::StringView getCastInfoName() noexcept;

		// Registers one cast helper's functors under "{Kind}_{helper}"; a name
		// registered before keeps its first functor and type-chain function.
		sys::Pointer<CustomCastFunctions> initCustomCasts(sys::WStringView helperName, TypeChainFunction typeChain);

		// "Object was null." for null, "Object has an incompatible type." otherwise.
		[[noreturn]] void throwTypeCastError(const void* value);
	}

	template <class T>
	struct FunctorArgumentHelper;

	// Block data: the class name, found again among the registered classes
	// (an unknown name throws std::out_of_range). Listed as "[TypeInfo_{name}]".
	template <>
	struct FunctorArgumentHelper<impl::TypeInfoReference>
	{
		static constexpr const char* Name = "TypeInfo";
		static void Serialize(BytecodeSerializeStream& stream, impl::TypeInfoReference target);
		static impl::TypeInfoReference Deserialize(BytecodeDeserializeStream& stream);
		static void Format(BytecodeFormatStream& stream, impl::TypeInfoReference target);
		static std::string FormatValue(impl::TypeInfoReference target);
	};

	// Block data: the object type's name; the reference increment is taken again from its registration.
	template <>
	struct FunctorArgumentHelper<impl::AddRefObjectWrapper>
	{
		static constexpr const char* Name = "ObjectType";
		static void Serialize(BytecodeSerializeStream& stream, impl::AddRefObjectWrapper object);
		static impl::AddRefObjectWrapper Deserialize(BytecodeDeserializeStream& stream);
		static void Format(BytecodeFormatStream& stream, impl::AddRefObjectWrapper object);
		static std::string FormatValue(impl::AddRefObjectWrapper object);
	};
}
