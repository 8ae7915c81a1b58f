#pragma once
// Types and names that instruction tests build their lists from: structs of
// 3, 8 and 24 bytes, an object kind, and registered symbols for a callable,
// a static variable, a native, type information and one functor.

#include "engine/Core/ObjectRegistry.h"
#include "engine/Core/StructHelper.h"
#include "engine/Core/StructRegistry.h"
#include "engine/Core/Variable.h"
#include "engine/Event/Binding/FunctorSymbolEntry.h"
#include "engine/Event/Bytecode/CallableAddress.h"
#include "engine/Event/Bytecode/InstructionKinds.h"
#include "engine/Event/Bytecode/StaticVariableOffset.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Compile/TypeInfoData.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/StaticSectionID.h"
#include "sdk/File/FileStream.h"

#include <cstdint>
#include <sstream>
#include <string>

namespace vl::test
{
	struct Tiny3
	{
		std::uint8_t a = 0, b = 0, c = 0;
		friend bool operator==(const Tiny3&, const Tiny3&) = default;
		static core::StructDeclaration GenerateStructDeclaration()
		{
			core::StructDeclaration::Entries entries;
			entries.EmplaceBack(core::makeStructEntry<&Tiny3::a>(u"A"));
			entries.EmplaceBack(core::makeStructEntry<&Tiny3::b>(u"B"));
			entries.EmplaceBack(core::makeStructEntry<&Tiny3::c>(u"C"));
			return core::StructDeclaration(u"InstrTiny3", std::move(entries));
		}
	};

	struct Pair8
	{
		std::int32_t x = 0, y = 0;
		friend bool operator==(const Pair8&, const Pair8&) = default;
		static core::StructDeclaration GenerateStructDeclaration()
		{
			core::StructDeclaration::Entries entries;
			entries.EmplaceBack(core::makeStructEntry<&Pair8::x>(u"X"));
			entries.EmplaceBack(core::makeStructEntry<&Pair8::y>(u"Y"));
			return core::StructDeclaration(u"InstrPair8", std::move(entries));
		}
	};

	// Too wide to travel on the script stack: pushed by address.
	struct Wide24
	{
		std::int32_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
		friend bool operator==(const Wide24&, const Wide24&) = default;
		static core::StructDeclaration GenerateStructDeclaration()
		{
			core::StructDeclaration::Entries entries;
			entries.EmplaceBack(core::makeStructEntry<&Wide24::a>(u"A"));
			entries.EmplaceBack(core::makeStructEntry<&Wide24::b>(u"B"));
			entries.EmplaceBack(core::makeStructEntry<&Wide24::c>(u"C"));
			entries.EmplaceBack(core::makeStructEntry<&Wide24::d>(u"D"));
			entries.EmplaceBack(core::makeStructEntry<&Wide24::e>(u"E"));
			entries.EmplaceBack(core::makeStructEntry<&Wide24::f>(u"F"));
			return core::StructDeclaration(u"InstrWide24", std::move(entries));
		}
	};

	struct Thing
	{
	};

	inline void registerInstructionTestTypes()
	{
		static const bool registered = []
		{
			core::StructRegistry::Register<Tiny3>();
			core::StructRegistry::Register<Pair8>();
			core::StructRegistry::Register<Wide24>();
			core::ObjectRegistry::RegisterType<Thing>(u"InstrThing");
			return true;
		}();
		(void)registered;
	}

	inline std::uint8_t tinyType() { return core::StructHelper<Tiny3>::GetStaticType(); }
	inline std::uint8_t pairType() { return core::StructHelper<Pair8>::GetStaticType(); }
	inline std::uint8_t wideType() { return core::StructHelper<Wide24>::GetStaticType(); }
	inline std::uint8_t thingType() { return core::ObjectHelper<Thing>::GetStaticType(); }

	// A functor whose own data is one word.
	class TestFunctor final : public event::IFunctorEntry
	{
	public:
		TestFunctor(std::uint8_t mode, std::uint32_t word) : m_mode(mode), m_word(word) {}
		std::uint8_t GetInlineMode() const noexcept override { return m_mode; }
		bool CanThrow() const noexcept override { return m_mode != 0; }
		void Fixup(event::BytecodeFixupStream&) override { ++m_fixups; }
		void Write(event::BytecodeProcessStream& stream) const override { stream.Write(m_word); }
		void Serialize(event::BytecodeSerializeStream& stream) const override
		{
			stream.GetStream().WriteByte(m_mode);
			stream.GetStream().WriteUInt(m_word);
		}
		void Format(event::BytecodeFormatStream&) const override {}
		void CompileJIT(event::JitGenerator&) const override {}
		std::uint32_t m_fixups = 0;

	private:
		std::uint8_t m_mode;
		std::uint32_t m_word;
	};

	// Answers what the reader reads a functor entry with: a mode byte and a word.
	class TestFunctorSymbol final : public event::BaseFunctorSymbolEntry
	{
	public:
		TestFunctorSymbol() noexcept : BaseFunctorSymbolEntry(event::FunctorStackEffect{}) {}
		sys::Pointer<event::IFunctorEntry> CreateEntry(event::BytecodeDeserializeStream& stream) const override
		{
			const std::uint8_t mode = stream.Read<std::uint8_t>();
			return sys::Pointer<event::IFunctorEntry>(new TestFunctor(mode, stream.Read<std::uint32_t>()));
		}
	};

	inline void testNative(const event::ExecutionState&) {}

	// Registers the names the instruction lists use with the symbol registry
	// for the fixture's life (natives and functors stay registered).
	class TestSymbols final
	{
	public:
		TestSymbols()
			: native([]() -> const event::SymbolRegistry::NativeCallEntry&
					 {
						 event::SymbolRegistry::RegisterOrAccessNativeCall("InstrNative", &testNative);
						 if (!event::SymbolRegistry::IsFunctorRegistered("InstrFunctor"))
							 event::SymbolRegistry::RegisterFunctorImpl("InstrFunctor", sys::makePointer<TestFunctorSymbol>());
						 return *event::SymbolRegistry::TryGetNativeCall("InstrNative");
					 }())
		{
			event::SymbolRegistry::RegisterSection(section);
			event::SymbolRegistry::RegisterStaticVariable(globals);
			event::SymbolRegistry::RegisterCallableAddress(target);
			event::SymbolRegistry::RegisterTypeInfo(enemy);
		}
		~TestSymbols()
		{
			event::SymbolRegistry::UnregisterTypeInfo(enemy);
			event::SymbolRegistry::UnregisterStaticVariable(globals);
			event::SymbolRegistry::UnregisterSection(section);
		}
		TestSymbols(const TestSymbols&) = delete;
		TestSymbols& operator=(const TestSymbols&) = delete;

		const event::SymbolRegistry::NativeCallEntry& native;
		event::StaticSectionID section{2, u"InstrGlobals"};
		event::StaticVariableOffset globals{section, 16, u"Value"};
		// Unregisters itself.
		event::CallableAddress target{"InstrTarget"};
		event::TypeInfoData enemy{event::TypeInfoData::ClassPath{1, 7}, u"InstrEnemy"};
	};

	inline std::string serializeList(const event::InstructionList& list, const TestSymbols&, bool debug)
	{
		std::ostringstream out;
		file::OutFileStream stream(out, debug);
		event::BytecodeSerializeStream serialize(stream, false);
		event::serializeInstructionList(serialize, list);
		serialize.Finish();
		return out.str();
	}

	inline event::InstructionList readList(const std::string& bytes, const TestSymbols&, bool debug)
	{
		file::InFileStream stream(sys::StringView(bytes.data(), bytes.size()), debug);
		event::BytecodeDeserializeStream deserialize(stream);
		return event::readInstructionList(deserialize);
	}
}
