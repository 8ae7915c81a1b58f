// Arrays of script assets in generated code: the store, comparison and
// destruction of such arrays compiled into machine code and run through the
// interpreter on a current object that holds the arrays.

#include "engine/Event/Bytecode/BytecodeTypeGenerator.h"
#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Model/EventAsset.h"
#include "tests/engine/Event/Jit/JitProgramSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vl::event
{
	namespace
	{
		using test::JitProgram;
		using EventAssetArray = sys::Vector<sys::SharedPtr<EventAsset>, std::uint32_t>;

		// The current object: the target array, then an equality result.
		struct EventArrayObject
		{
			EventAssetArray target;
			std::uint32_t equal = 0xABABABAB;
		};

		core::TypeId eventArrayType() { return core::TypeId(core::VariableType::Object, EventAsset::GetStaticType(), true); }

		void runEventArrayProgram(EventArrayObject& object, const std::function<void(BytecodeGenerator&)>& write)
		{
			BytecodeTypeGenerator::Init();
			registerEventAssetScriptType();
			BytecodeGenerator writer;
			write(writer);
			writer.WriteReturn();
			JitProgram program;
			const IntermediateEntryFrame& frame = program.Add(u"EventArrays", writer);
			program.Compile();
			char* const before = g_interpreter.GetPrimaryStack().GetPosition();
			EXPECT_FALSE(g_interpreter.Start(program.Entry(frame), 0.0f, &object));
			EXPECT_EQ(g_interpreter.GetPrimaryStack().GetPosition(), before);
		}

		sys::SharedPtr<EventAsset> makeJitEventAsset(std::uint64_t uid)
		{
			sys::SharedPtr<EventAsset> asset(new EventAsset());
			asset->SetUID(uid);
			return asset;
		}
	}

	TEST(JitEventAssetArrayTest, StoreCompareAndDestroyCountTheAssets)
	{
		sys::SharedPtr<EventAsset> first = makeJitEventAsset(1);
		sys::SharedPtr<EventAsset> second = makeJitEventAsset(2);
		auto source = std::make_unique<EventAssetArray>();
		source->EmplaceBack(first);
		source->EmplaceBack(second);
		// The third asset is held by the source array alone.
		source->EmplaceBack(makeJitEventAsset(3));
		EventArrayObject object;
		const auto address = [](const void* pointer) { return reinterpret_cast<std::uint64_t>(pointer); };

		// Assigned into the current object's array: one more reference each.
		runEventArrayProgram(object, [&](BytecodeGenerator& w) {
			w.WritePushDwordConst(address(source.get()));
			BytecodeTypeGenerator(w, eventArrayType()).WriteStoreValue(TargetLocation(ThisLocation{0}), false);
		});
		ASSERT_EQ(object.target.Size(), 3u);
		EXPECT_EQ(first->NumRefs(), 3u);
		EXPECT_EQ((*source)[2]->NumRefs(), 2u);

		{
			// Equal to the source; unequal to the same assets in another order.
			const EventAssetArray reversed{(*source)[2], (*source)[1], (*source)[0]};
			const auto compare = [&](const EventAssetArray& other, bool equals) {
				runEventArrayProgram(object, [&](BytecodeGenerator& w) {
					w.WritePushDwordConst(address(&object.target));
					w.WritePushDwordConst(address(&other));
					if (equals)
						BytecodeTypeGenerator(w, eventArrayType()).WriteEqualsValue();
					else
						BytecodeTypeGenerator(w, eventArrayType()).WriteNotEqualsValue();
					w.WriteStoreWord(TargetLocation(ThisLocation{16}));
				});
				return object.equal;
			};
			EXPECT_EQ(compare(*source, true), 1u);
			EXPECT_EQ(compare(reversed, true), 0u);
			EXPECT_EQ(compare(reversed, false), 1u);
		}

		// Destroyed in the object: the references go again, and the third
		// asset, whose other holders are gone by then, is deleted with it.
		source.reset();
		runEventArrayProgram(object, [&](BytecodeGenerator& w) {
			BytecodeTypeGenerator(w, eventArrayType()).WriteDestroyData(TargetVariableLocation(ThisLocation{0}));
		});
		EXPECT_EQ(first->NumRefs(), 1u);
		EXPECT_EQ(second->NumRefs(), 1u);
		EXPECT_TRUE(object.target.IsEmpty());
	}
}
