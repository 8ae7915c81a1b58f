// Local types: sizes, destruction and the code each kind writes, copies
// between values and references, compatibility and the serial form.

#include "CompileTestSupport.h"

#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Bytecode/LocationInitParam.h"
#include "engine/Event/Compile/LocalVariableType.h"
#include "sdk/File/FileException.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <variant>

namespace vl::event
{
	namespace
	{
		using core::TypeId;
		using core::VariableType;
		using Write = std::function<void(BytecodeGenerator&)>;

		const LocalLocation localTypeSlot(24, 3, 0);
		const LocalLocation localTypeOther(40, 4, 0);

		std::string codeOf(const Write& write) { return vl::test::writtenCode(write); }

		TEST(LocalVariableType, EachKindSizesAndWrites)
		{
			const TypeId byteType(VariableType::Byte);
			const TypeId stringType(VariableType::String);
			const TargetLocation at(localTypeSlot);
			struct Case
			{
				const char* name;
				LocalVariableType type;
				std::uint32_t frameSize;
				std::uint32_t stackSize;
				bool needsDestroy;
				Write init, destroy, load, store, pop;
			};
			const Write nothing = [](BytecodeGenerator&) {};
			const Case cases[] = {
				{"byte value", LocalVariableType(byteType), 1, 4, false,
				 [&](BytecodeGenerator& g) { BytecodeTypeGenerator(g, byteType).WriteInitData(localTypeSlot); }, nothing,
				 [&](BytecodeGenerator& g) { g.WriteLoadByte(at); }, [&](BytecodeGenerator& g) { g.WriteStoreByte(at); },
				 [&](BytecodeGenerator& g) { g.WritePop(4); }},
				{"string value", LocalVariableType(stringType), 32, 8, true,
				 [&](BytecodeGenerator& g) { g.WriteInitString(localTypeSlot); }, [&](BytecodeGenerator& g) { g.WriteDestroyString(localTypeSlot); },
				 [&](BytecodeGenerator& g) { BytecodeTypeGenerator(g, stringType).WriteLoadValue(at); },
				 [&](BytecodeGenerator& g) { g.WriteStoreString(at, true); }, [&](BytecodeGenerator& g) { g.WritePop(8); }},
				{"reference", LocalVariableType::MakeReference(stringType), 8, 8, false, [&](BytecodeGenerator& g) { g.WriteInitDword(localTypeSlot); },
				 nothing, [&](BytecodeGenerator& g) { g.WriteLoadDword(at); }, [&](BytecodeGenerator& g) { g.WriteStoreDword(at); },
				 [&](BytecodeGenerator& g) { g.WritePop(8); }},
				{"qword", LocalVariableType::MakeQword(), 16, 16, false, [&](BytecodeGenerator& g) { g.WriteInitQword(localTypeSlot); }, nothing,
				 [&](BytecodeGenerator& g) { g.WriteLoadQword(at); }, [&](BytecodeGenerator& g) { g.WriteStoreQword(at); },
				 [&](BytecodeGenerator& g) { g.WritePop(16); }},
				{"multiplex", LocalVariableType::MakeMultiplex(), 72, 8, true, [&](BytecodeGenerator& g) { g.WriteInitMultiplex(localTypeSlot); },
				 [&](BytecodeGenerator& g) { g.WriteDestroyMultiplex(localTypeSlot); }, [&](BytecodeGenerator& g) { g.WriteLoadAsRef(at); }, nothing,
				 [&](BytecodeGenerator& g) { g.WritePop(8); }},
				{"yield operation", LocalVariableType::MakeYieldOperation(), 8, 8, true,
				 [&](BytecodeGenerator& g) { g.WriteInitDword(localTypeSlot); },
				 [&](BytecodeGenerator& g) { g.WriteDestroyYieldOperation(localTypeSlot); }, [&](BytecodeGenerator& g) { g.WriteLoadDword(at); },
				 nothing, [&](BytecodeGenerator& g) { g.WritePop(8); }},
			};
			for (const Case& c : cases)
			{
				SCOPED_TRACE(c.name);
				EXPECT_EQ(c.type.GetFrameSize(), c.frameSize);
				EXPECT_EQ(c.type.GetStackSize(), c.stackSize);
				EXPECT_EQ(c.type.NeedsDestroy(), c.needsDestroy);
				EXPECT_EQ(codeOf([&](BytecodeGenerator& g) { c.type.WriteInit(g, localTypeSlot); }), codeOf(c.init));
				EXPECT_EQ(codeOf([&](BytecodeGenerator& g) { c.type.WriteDestroyIfNeeded(g, localTypeSlot); }), codeOf(c.destroy));
				EXPECT_EQ(codeOf([&](BytecodeGenerator& g) { c.type.WriteLoad(g, localTypeSlot); }), codeOf(c.load));
				EXPECT_EQ(codeOf([&](BytecodeGenerator& g) { c.type.WriteStore(g, localTypeSlot, true); }), codeOf(c.store));
				EXPECT_EQ(codeOf([&](BytecodeGenerator& g) { c.type.WritePop(g); }), codeOf(c.pop));
			}
		}

		TEST(LocalVariableType, CopiesTakeAddressesOrPointers)
		{
			const TypeId intType(VariableType::Int);
			const LocalVariableType value(intType);
			const LocalVariableType reference = LocalVariableType::MakeReference(intType);
			const TargetLocation source(localTypeSlot);
			const TargetLocation destination(localTypeOther);

			EXPECT_EQ(codeOf([&](BytecodeGenerator& g) { reference.WriteCopy(g, localTypeSlot, value, localTypeOther, false); }),
					  codeOf([&](BytecodeGenerator& g) {
						  g.WriteLoadAsRef(source);
						  g.WriteStoreDword(destination);
					  }));
			EXPECT_EQ(codeOf([&](BytecodeGenerator& g) { reference.WriteCopy(g, localTypeSlot, reference, localTypeOther, false); }),
					  codeOf([&](BytecodeGenerator& g) {
						  g.WriteLoadDword(source);
						  g.WriteStoreDword(destination);
					  }));
			// A value read through the reference's pointer.
			EXPECT_EQ(codeOf([&](BytecodeGenerator& g) { value.WriteCopy(g, localTypeSlot, reference, localTypeOther, true); }),
					  codeOf([&](BytecodeGenerator& g) {
						  g.WriteLoadDword(source);
						  g.WriteReadWord();
						  g.WriteStoreWord(destination);
					  }));
			EXPECT_EQ(codeOf([&](BytecodeGenerator& g) { value.WriteCopy(g, localTypeSlot, value, localTypeOther, true); }),
					  codeOf([&](BytecodeGenerator& g) {
						  g.WriteLoadWord(source);
						  g.WriteStoreWord(destination);
					  }));
		}

		TEST(LocalVariableType, StoreToTargetOfAReferenceNeedsALocal)
		{
			const LocalVariableType reference = LocalVariableType::MakeReference(TypeId(VariableType::Int));
			BytecodeGenerator generator;
			EXPECT_THROW(reference.WriteStoreToTarget(generator, ReturnTarget{TargetLocation(ThisLocation{16})}, false), std::bad_variant_access);
			EXPECT_TRUE(generator.IsEmpty());
			reference.WriteStoreToTarget(generator, ReturnTarget{TargetLocation(localTypeSlot)}, false);
			EXPECT_EQ(vl::test::writtenCode(generator), codeOf([](BytecodeGenerator& g) { g.WriteStoreDword(TargetLocation(localTypeSlot)); }));
		}

		TEST(LocalVariableType, CompatibilityAndKeptByValue)
		{
			const TypeId intType(VariableType::Int);
			EXPECT_TRUE(LocalVariableType(intType).IsCompatibleWith(LocalVariableType::MakeReference(intType)));
			EXPECT_FALSE(LocalVariableType(intType).IsCompatibleWith(LocalVariableType(TypeId(VariableType::Float))));
			EXPECT_FALSE(LocalVariableType::MakeQword().IsCompatibleWith(LocalVariableType::MakeMultiplex()));
			EXPECT_TRUE(LocalVariableType::MakeQword().IsCompatibleWith(LocalVariableType::MakeQword()));

			EXPECT_FALSE(LocalVariableType::MakeReference(intType).IsKeptByValue());
			EXPECT_TRUE(LocalVariableType::MakeReference(TypeId(VariableType::String)).IsKeptByValue());
			EXPECT_TRUE(LocalVariableType(intType).IsKeptByValue());
		}

		TEST(LocalVariableType, SerialForm)
		{
			const auto write = [](const LocalVariableType& type)
			{
				std::ostringstream out;
				file::OutFileStream stream(out, false);
				type.Serialize(stream);
				return out.str();
			};
			const auto read = [](const std::string& bytes)
			{
				file::InFileStream stream(sys::StringView(bytes.data(), bytes.size()), false);
				return LocalVariableType::Deserialize(stream);
			};
			EXPECT_EQ(write(LocalVariableType::MakeQword()), std::string(1, '\x02'));

			const LocalVariableType types[] = {LocalVariableType(TypeId(VariableType::Float, core::NO_SPECIFIC_TYPE, true)),
											   LocalVariableType::MakeReference(TypeId(VariableType::String)), LocalVariableType::MakeMultiplex(),
											   LocalVariableType::MakeYieldOperation()};
			for (const LocalVariableType& type : types)
				EXPECT_EQ(read(write(type)), type);
			// A type byte of another kind is not read: the type stays empty.
			EXPECT_EQ(read(std::string("\x03\x00\x02", 3)), LocalVariableType::MakeMultiplex());
			// Past the end the kind reads as 0, a value, whose missing type is refused.
			EXPECT_THROW(read(std::string()), file::FileException);
		}
	}
}
