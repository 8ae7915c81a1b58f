// Type tests and casts of script objects in generated code, on objects of a
// base and a derived class and on null.

#include "engine/Core/Object.h"
#include "engine/Event/Compile/TypeInfoData.h"
#include "engine/Event/Runtime/RuntimeException.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "engine/Event/Runtime/RuntimeInstanceObject.h"
#include "engine/Game/SceneContext.h"
#include "sdk/System/StringConversion.h"
#include "tests/engine/Event/Jit/JitProgramSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>

namespace vl::event
{
	namespace
	{
		using test::JitProgram;

		// A base class and a class derived from it, each with a class table
		// whose header word names its class path, and one object of each.
		class JitTypeProgramTest : public ::testing::Test
		{
		protected:
			JitTypeProgramTest()
			{
				baseClass.m_strName = u"Base";
				baseClass.m_ppVTable = &baseTable[1];
				derivedClass.m_strName = u"Derived";
				derivedClass.m_ppVTable = &derivedTable[1];
				derivedClass.m_pBase = &baseClass;
				baseObject = RuntimeInstanceObject::CreateObject(baseClass, owner, context, CodeEntry());
				derivedObject = RuntimeInstanceObject::CreateObject(derivedClass, owner, context, CodeEntry());
			}

			// Runs `write` on the pushed reference and gives back the 8 bytes stored at result[0].
			std::uint64_t Run(const void* reference, const std::function<void(BytecodeGenerator&)>& write)
			{
				BytecodeGenerator writer;
				writer.WritePushDwordConst(reinterpret_cast<std::uint64_t>(reference));
				write(writer);
				writer.WriteReturn();
				JitProgram program;
				const IntermediateEntryFrame& frame = program.Add(u"Cast", writer);
				program.Compile();
				result.fill(0xABABABABABABABAB);
				char* const before = g_interpreter.GetPrimaryStack().GetPosition();
				EXPECT_FALSE(g_interpreter.Start(program.Entry(frame), 0.0f, result.data()));
				EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
				return result[0];
			}

			std::string Fail(const void* reference, const std::function<void(BytecodeGenerator&)>& write)
			{
				try
				{
					Run(reference, write);
				}
				catch (const RuntimeException& error)
				{
					return error.what();
				}
				return {};
			}

			static void StoreWord(BytecodeGenerator& writer) { writer.WriteStoreWord(TargetLocation(ThisLocation{0})); }
			static void StoreDword(BytecodeGenerator& writer) { writer.WriteStoreDword(TargetLocation(ThisLocation{0})); }

			TypeInfoData baseInfo{TypeInfoData::ClassPath{1, 7}, u"Base"};
			TypeInfoData derivedInfo{TypeInfoData::ClassPath{2, 7, 3}, u"Derived"};
			void* baseTable[2] = {const_cast<std::uint8_t*>(baseInfo.GetClassPath().Data()), nullptr};
			void* derivedTable[2] = {const_cast<std::uint8_t*>(derivedInfo.GetClassPath().Data()), nullptr};
			RuntimeInstance baseClass;
			RuntimeInstance derivedClass;
			game::SceneContext context;
			int ownerData = 0;
			core::Object owner{&ownerData, core::TypeId()};
			RuntimeInstanceObject::Pointer baseObject;
			RuntimeInstanceObject::Pointer derivedObject;
			std::array<std::uint64_t, 2> result{};
		};
	}

	TEST_F(JitTypeProgramTest, TypeCheckTestsTheClassChain)
	{
		const auto check = [&](const void* object, const TypeInfoData& type)
		{ return Run(object, [&](BytecodeGenerator& w) { w.WriteTypeCheck(type); StoreWord(w); }) & 0xFFFFFFFF; };
		EXPECT_EQ(check(derivedObject.Get(), baseInfo), 1u);
		EXPECT_EQ(check(derivedObject.Get(), derivedInfo), 1u);
		EXPECT_EQ(check(baseObject.Get(), derivedInfo), 0u);
		EXPECT_EQ(check(nullptr, baseInfo), 0u);
	}

	TEST_F(JitTypeProgramTest, CastsKeepMatchingObjectsAndNullTheOthers)
	{
		const auto cast = [&](const void* object, const TypeInfoData& type, bool owner)
		{
			return Run(object,
					   [&](BytecodeGenerator& w)
					   {
						   if (owner)
							   w.WriteTypeCastOwner(type, false);
						   else
							   w.WriteTypeCast(type, false);
						   StoreDword(w);
					   });
		};
		const auto address = [](const void* pointer) { return reinterpret_cast<std::uint64_t>(pointer); };
		EXPECT_EQ(cast(derivedObject.Get(), baseInfo, false), address(derivedObject.Get()));
		EXPECT_EQ(cast(baseObject.Get(), derivedInfo, false), 0u);
		EXPECT_EQ(cast(nullptr, baseInfo, false), 0u);
		EXPECT_EQ(cast(derivedObject.Get(), baseInfo, true), address(&ownerData));
		EXPECT_EQ(cast(baseObject.Get(), derivedInfo, true), 0u);
		EXPECT_EQ(cast(nullptr, baseInfo, true), 0u);
	}

	TEST_F(JitTypeProgramTest, ThrowingCastsRaiseTypeCastErrors)
	{
		const std::string incompatible = "TypeCastException: Object '" + sys::toUtf8(baseObject->GetOwnerView().ToDisplayString()) +
										 "' has an incompatible type (was: 'Base').\n";
		for (const bool owner : {false, true})
		{
			SCOPED_TRACE(owner);
			const auto write = [&](BytecodeGenerator& w)
			{
				if (owner)
					w.WriteTypeCastOwner(derivedInfo, true);
				else
					w.WriteTypeCast(derivedInfo, true);
				StoreDword(w);
			};
			EXPECT_EQ(Fail(baseObject.Get(), write).substr(0, incompatible.size()), incompatible);
			// An absent object passes untested.
			EXPECT_EQ(Fail(nullptr, write), "");
			EXPECT_EQ(result[0], 0u);
			// A match passes: the object itself, or its owner.
			EXPECT_EQ(Run(derivedObject.Get(), write),
					  owner ? reinterpret_cast<std::uint64_t>(&ownerData) : reinterpret_cast<std::uint64_t>(derivedObject.Get()));
		}
	}

	// The class name keeps the low byte of each character: U+0165 becomes 'e'.
	TEST_F(JitTypeProgramTest, TheFailureTextKeepsTheLowByteOfEachCharacter)
	{
		baseClass.m_strName = u"Bas\u0165";
		const std::string error = Fail(baseObject.Get(), [&](BytecodeGenerator& w) { w.WriteTypeCast(derivedInfo, true); StoreDword(w); });
		EXPECT_NE(error.find("has an incompatible type (was: 'Base')."), std::string::npos) << error;
	}
}
