// Casts between script classes at run time: the built-in natives and
// functors over script instance objects, the location casts, and a cast
// helper's custom functors over engine objects with their own class paths.

#include "engine/Core/Object.h"
#include "engine/Event/Binding/FunctorCDataType.h"
#include "tests/engine/Event/Bytecode/GeneratorTestSupport.h"

#include "engine/Event/Bytecode/BytecodeFormatStream.h"
#include "engine/Event/Bytecode/BytecodeGenerator.h"
#include "engine/Event/Bytecode/ObjectBytecodeRegistry.h"
#include "engine/Event/Bytecode/StaticVariableOffset.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Compile/TypeCasts.h"
#include "engine/Event/Compile/TypeInfoData.h"
#include "engine/Event/Runtime/ExecutionState.h"
#include "engine/Event/Runtime/Interpreter.h"
#include "engine/Event/Runtime/RuntimeInstance.h"
#include "engine/Event/Runtime/RuntimeInstanceObject.h"
#include "engine/Event/Runtime/Stack.h"
#include "engine/Event/Runtime/StaticSectionData.h"
#include "engine/Event/Runtime/StaticSectionObject.h"
#include "engine/Event/Runtime/TypeCastException.h"
#include "engine/Game/SceneContext.h"
#include "tests/engine/Event/Binding/FunctorTestSupport.h"
#include "tests/engine/Event/Bytecode/InstructionTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vl::event
{
	namespace
	{
		// Class paths: the target class T (root 1, then 2), derived over one and two levels, its base, a sibling.
		const std::uint8_t g_castDerived[] = {3, 1, 2, 5};
		const std::uint8_t g_castDerived2[] = {4, 1, 2, 5, 6};
		const std::uint8_t g_castBase[] = {1, 1};
		const std::uint8_t g_castSibling[] = {2, 1, 3};
		const std::uint8_t g_castTargetCopy[] = {2, 1, 2};

		// An engine object of the custom casts: it knows its class path.
		struct CastProbeValue
		{
			const std::uint8_t* chain;
		};
		const std::uint8_t* castProbeChain(const void* value) { return static_cast<const CastProbeValue*>(value)->chain; }

		std::vector<void*> g_castAddRefs;
		void castProbeAddRef(void* object) { g_castAddRefs.push_back(object); }

		// A script instance object of a class with the given path, owned by `owner`.
		struct CastInstance
		{
			CastInstance(const std::uint8_t* chain, const game::SceneContext& context)
				: table{const_cast<std::uint8_t*>(chain), nullptr}, owner(&ownerData, core::TypeId())
			{
				instance.m_ppVTable = &table[1];
				object = RuntimeInstanceObject::CreateObject(instance, owner, context, CodeEntry());
			}

			void* table[2];
			int ownerData = 0;
			core::Object owner;
			RuntimeInstance instance;
			RuntimeInstanceObject::Pointer object;
		};

		class TypeCastsTest : public ::testing::Test
		{
		protected:
			static void SetUpTestSuite()
			{
				vl::test::registerInstructionTestTypes();
				impl::initCasts();
				s_pCustom = impl::initCustomCasts(u"CastProbe", &castProbeChain);
				static TypeInfoData target(TypeInfoData::ClassPath{2, 1, 2}, u"CastProbeTarget");
				static TypeInfoData root(TypeInfoData::ClassPath{1, 1}, u"CastProbeRoot");
				if (!SymbolRegistry::TryGetTypeInfo(target.GetName()))
				{
					SymbolRegistry::RegisterTypeInfo(target);
					SymbolRegistry::RegisterTypeInfo(root);
				}
				s_pTarget = &target;
				s_pRoot = &root;
			}
			static void TearDownTestSuite() { s_pCustom = {}; }

			void SetUp() override
			{
				g_castAddRefs.clear();
				state.pStack = &stack;
				state.pFrame = frame.data() + frame.size();
				state.pThis = thisData.data();
				const std::uint8_t thing = vl::test::thingType();
				previous = ObjectBytecodeRegistry::GetEntry(thing);
				ObjectBytecodeRegistry::Entry counted = previous;
				counted.m_retain = &castProbeAddRef;
				ObjectBytecodeRegistry::Register(thing, counted);
			}
			void TearDown() override { ObjectBytecodeRegistry::Register(vl::test::thingType(), previous); }

			template <class... Params>
			void Run(sys::StringView name, Params... params)
			{
				std::vector<sys::Pointer<IFunctorEntry>> entries;
				entries.push_back(FunctorCDataIdentity<Params...>(name).Create(std::move(params)...));
				functor_test::runOnlyCall(functor_test::callList(std::move(entries), name.ToString()), state);
			}

			static impl::TypeInfoReference Target() { return impl::TypeInfoReference{s_pTarget}; }
			static impl::AddRefObjectWrapper Thing() { return impl::AddRefObjectWrapper::Make(vl::test::thingType()); }

			static inline sys::Pointer<impl::CustomCastFunctions> s_pCustom;
			static inline const TypeInfoData* s_pTarget = nullptr;
			static inline const TypeInfoData* s_pRoot = nullptr;

			game::SceneContext context;
			Stack stack{256};
			ExecutionState state;
			alignas(8) std::array<char, 64> frame{};
			alignas(8) std::array<char, 32> thisData{};
			ObjectBytecodeRegistry::Entry previous;
		};

		struct CastChainCase
		{
			const char* name;
			// Null: a null value.
			const std::uint8_t* chain;
			bool toRoot;
			bool compatible;
		};

		std::vector<CastChainCase> castChainCases(const TypeInfoData& target, const TypeInfoData& root)
		{
			return {
				{"the target itself", target.GetClassPath().Data(), false, true},
				{"derived over one level", g_castDerived, false, true},
				{"derived over two levels", g_castDerived2, false, true},
				{"the target's base", g_castBase, false, false},
				{"a sibling of equal depth", g_castSibling, false, false},
				{"an equal path of another class", g_castTargetCopy, false, false},
				{"a root class as target, value two levels below it", g_castDerived2, true, true},
				{"a root class as target, value of the root", root.GetClassPath().Data(), true, true},
				{"null", nullptr, false, false},
			};
		}
	}

	TEST_F(TypeCastsTest, BuiltInCastsFollowTheClassPaths)
	{
		for (const CastChainCase& c : castChainCases(*s_pTarget, *s_pRoot))
		{
			SCOPED_TRACE(c.name);
			std::unique_ptr<CastInstance> value;
			if (c.chain)
				value = std::make_unique<CastInstance>(c.chain, context);
			void* object = value ? value->object.Get() : nullptr;
			void* owner = c.compatible ? &value->ownerData : nullptr;
			const impl::TypeInfoReference target{c.toRoot ? s_pRoot : s_pTarget};

			stack.Push(object);
			Run(sys::StringView("ConstCastInfo"), target);
			EXPECT_EQ(stack.Pop<bool>(), c.compatible);
			EXPECT_EQ(stack.Pop<void*>(), owner);

			stack.Push(object);
			Run(sys::StringView("ConstCastInfoInverse"), target);
			EXPECT_EQ(stack.Pop<void*>(), owner);
			EXPECT_EQ(stack.Pop<bool>(), c.compatible);

			// Into a this target, over a value that was there before.
			std::memset(thisData.data(), 0xAB, 8);
			stack.Push(object);
			Run(impl::getCastInfoName(), TargetLocation(ThisLocation{8}), target, Thing());
			EXPECT_EQ(stack.Pop<bool>(), c.compatible);
			void* stored = &stored;
			std::memcpy(&stored, thisData.data() + 8, 8);
			EXPECT_EQ(stored, owner);
			EXPECT_EQ(g_castAddRefs, c.compatible ? std::vector<void*>{owner} : std::vector<void*>{});
			g_castAddRefs.clear();
			EXPECT_TRUE(stack.IsEmpty());
		}
	}

	TEST_F(TypeCastsTest, CustomCastsFollowTheHelpersClassPaths)
	{
		for (const CastChainCase& c : castChainCases(*s_pTarget, *s_pRoot))
		{
			SCOPED_TRACE(c.name);
			CastProbeValue probe{c.chain};
			void* value = c.chain ? &probe : nullptr;
			void* result = c.compatible ? value : nullptr;
			const impl::TypeInfoReference target{c.toRoot ? s_pRoot : s_pTarget};

			stack.Push(value);
			Run(s_pCustom->instanceOf, target);
			EXPECT_EQ(stack.Pop<bool>(), c.compatible);

			stack.Push(value);
			Run(s_pCustom->constCast, target);
			EXPECT_EQ(stack.Pop<void*>(), result);

			stack.Push(value);
			Run(s_pCustom->constCastInfo, target);
			EXPECT_EQ(stack.Pop<bool>(), c.compatible);
			EXPECT_EQ(stack.Pop<void*>(), result);

			stack.Push(value);
			Run(s_pCustom->constCastInfoInverse, target);
			EXPECT_EQ(stack.Pop<void*>(), result);
			EXPECT_EQ(stack.Pop<bool>(), c.compatible);

			stack.Push(value);
			if (c.compatible)
			{
				Run(s_pCustom->typeCastForced, target);
				EXPECT_EQ(stack.Pop<void*>(), value);
			}
			else
			{
				try
				{
					Run(s_pCustom->typeCastForced, target);
					ADD_FAILURE() << "no exception";
				}
				catch (const TypeCastException& error)
				{
					EXPECT_STREQ(error.what(), value ? "TypeCastException: Object has an incompatible type." : "TypeCastException: Object was null.");
				}
				stack.Pop<void*>();
			}

			stack.Push(value);
			Run(s_pCustom->castInfo, TargetLocation(ThisLocation{0}), target, Thing());
			EXPECT_EQ(stack.Pop<bool>(), c.compatible);
			void* stored = &stored;
			std::memcpy(&stored, thisData.data(), 8);
			EXPECT_EQ(stored, result);
			EXPECT_EQ(g_castAddRefs, c.compatible ? std::vector<void*>{value} : std::vector<void*>{});
			g_castAddRefs.clear();
			EXPECT_TRUE(stack.IsEmpty());
		}
	}

	TEST_F(TypeCastsTest, NativesPushOwnerAndFlagInTheirOrder)
	{
		CastInstance value(g_castSibling, context);
		const auto call = [&](const char* name, void* object)
		{
			stack.Push(object);
			SymbolRegistry::GetNativeCall(sys::StringView(name)).function(state);
		};
		// No class test: any non-null instance gives its owner.
		call("ConstCastDummy", value.object.Get());
		EXPECT_TRUE(stack.Pop<bool>());
		EXPECT_EQ(stack.Pop<void*>(), &value.ownerData);
		call("ConstCastDummy", nullptr);
		EXPECT_FALSE(stack.Pop<bool>());
		EXPECT_EQ(stack.Pop<void*>(), nullptr);
		call("ConstCastDummy_Reverse", value.object.Get());
		EXPECT_EQ(stack.Pop<void*>(), &value.ownerData);
		EXPECT_TRUE(stack.Pop<bool>());
		call("ConstCastDummy_Reverse", nullptr);
		EXPECT_EQ(stack.Pop<void*>(), nullptr);
		EXPECT_FALSE(stack.Pop<bool>());
		int engineObject = 0;
		call("ConstCastDummyCustom_Reverse", &engineObject);
		EXPECT_EQ(stack.Pop<void*>(), &engineObject);
		EXPECT_TRUE(stack.Pop<bool>());
		call("ConstCastDummyCustom_Reverse", nullptr);
		EXPECT_EQ(stack.Pop<void*>(), nullptr);
		EXPECT_FALSE(stack.Pop<bool>());
		EXPECT_TRUE(stack.IsEmpty());
	}

	TEST_F(TypeCastsTest, LocationCastsStoreIntoEachFormOfTarget)
	{
		constexpr std::uint32_t sectionIndex = 2;
		StaticSectionData sectionData(sectionIndex, u"CastSection");
		sectionData.m_staticMemorySize = 32;
		StaticSectionObject::Pointer section = StaticSectionObject::CreateSection(sectionData, context);
		std::array<StaticSectionObject*, 3> sections{nullptr, nullptr, section.Get()};
		state.ppStaticSections = sections.data();
		const StaticSectionID sectionId(sectionIndex, u"CastSection");
		const StaticVariableOffset variable(sectionId, 8, u"Result");
		alignas(8) char indirect[24] = {};

		struct Form
		{
			const char* name;
			TargetLocation location;
			char* place;
			bool pushesBase;
		};
		const Form forms[] = {
			{"local", TargetLocation(LocalLocation(16, 0, LocalLocation::FIXED)), frame.data() + frame.size() - 16, false},
			{"indirect", TargetLocation(IndirectLocation{16}), indirect + 16, true},
			{"this", TargetLocation(ThisLocation{24}), thisData.data() + 24, false},
			// The variable's offset plus the location's.
			{"static", TargetLocation(StaticLocation{&variable, 4}), section->GetMemory() + 12, false},
		};
		CastInstance derived(g_castDerived, context);
		CastInstance sibling(g_castSibling, context);
		CastProbeValue derivedProbe{g_castDerived};
		CastProbeValue siblingProbe{g_castSibling};
		struct Value
		{
			void* object;
			void* probe;
			void* owner;
			bool compatible;
		};
		const Value values[] = {{derived.object.Get(), &derivedProbe, &derived.ownerData, true},
			{sibling.object.Get(), &siblingProbe, &sibling.ownerData, false}, {nullptr, nullptr, nullptr, false}};
		for (const Form& form : forms)
			for (const Value& value : values)
			{
				SCOPED_TRACE(form.name);
				SCOPED_TRACE(value.object ? (value.compatible ? "compatible" : "incompatible") : "null");
				const auto stored = [&]
				{
					void* result = &stack;
					std::memcpy(&result, form.place, 8);
					return result;
				};
				const auto push = [&](void* pushed)
				{
					stack.Push(pushed);
					// The base address lies on top of the value.
					if (form.pushesBase)
						stack.Push<void*>(indirect);
				};

				push(value.object);
				Run(impl::getCastInfoName(), form.location, Target(), Thing());
				EXPECT_EQ(stack.Pop<bool>(), value.compatible);
				EXPECT_EQ(stored(), value.compatible ? value.owner : nullptr);

				// No class test: every non-null instance stores its owner.
				push(value.object);
				Run(impl::getCastDummyName(), form.location, Thing());
				EXPECT_EQ(stack.Pop<bool>(), value.object != nullptr);
				EXPECT_EQ(stored(), value.owner);

				push(value.probe);
				Run(s_pCustom->castInfo, form.location, Target(), Thing());
				EXPECT_EQ(stack.Pop<bool>(), value.compatible);
				EXPECT_EQ(stored(), value.compatible ? value.probe : nullptr);

				std::vector<void*> increments;
				if (value.compatible)
					increments = {value.owner, value.owner, value.probe};
				else if (value.object)
					increments = {value.owner};
				EXPECT_EQ(g_castAddRefs, increments);
				g_castAddRefs.clear();
				EXPECT_TRUE(stack.IsEmpty());
			}

	}

	TEST_F(TypeCastsTest, RegisteringAgainKeepsTheFirstNames)
	{
		const sys::StringView dummy = impl::getCastDummyName();
		const sys::StringView info = impl::getCastInfoName();
		EXPECT_EQ(dummy, sys::StringView("CastDummy"));
		EXPECT_EQ(info, sys::StringView("CastInfo"));
		impl::initCasts();
		EXPECT_EQ(impl::getCastDummyName().Data(), dummy.Data());
		EXPECT_EQ(impl::getCastInfoName().Data(), info.Data());

		// The second helper function is never used: the names keep their first functors.
		const sys::Pointer<impl::CustomCastFunctions> again =
			impl::initCustomCasts(u"CastProbe", [](const void*) -> const std::uint8_t* { return g_castBase; });
		const auto names = [](const impl::CustomCastFunctions& f)
		{ return std::vector<const char*>{f.instanceOf.Data(), f.constCast.Data(), f.constCastInfo.Data(), f.constCastInfoInverse.Data(), f.castInfo.Data(), f.typeCastForced.Data()}; };
		EXPECT_EQ(names(*again), names(*s_pCustom));
		EXPECT_EQ(s_pCustom->castInfo, sys::StringView("CastInfo_CastProbe"));
		EXPECT_EQ(s_pCustom->typeCastForced, sys::StringView("TypeCastForced_CastProbe"));
		CastProbeValue derived{g_castDerived};
		stack.Push<void*>(&derived);
		Run(again->instanceOf, Target());
		EXPECT_TRUE(stack.Pop<bool>());
	}

	TEST_F(TypeCastsTest, CallsListSerialiseAndReadBack)
	{
		// Registered for the rest of the process, as a loaded block's statics are.
		static const StaticSectionID sectionId(1, u"CastListing");
		static const StaticVariableOffset variable(sectionId, 8, u"Result");
		static const bool registered = []
		{
			SymbolRegistry::RegisterSection(sectionId);
			SymbolRegistry::RegisterStaticVariable(variable);
			return true;
		}();
		(void)registered;

		const std::uint8_t thing = vl::test::thingType();
		BytecodeGenerator generator;
		generator.WriteCallRegisteredFunctor(sys::StringView("ConstCastInfo"), *s_pTarget);
		generator.WriteCallRegisteredFunctor(s_pCustom->castInfo, TargetLocation(StaticLocation{&variable, 4}), *s_pTarget, thing);
		// Equal calls share one record.
		generator.WriteCallRegisteredFunctor(s_pCustom->castInfo, TargetLocation(IndirectLocation{4}), *s_pTarget, thing);
		generator.WriteCallRegisteredFunctor(s_pCustom->castInfo, TargetLocation(IndirectLocation{4}), *s_pTarget, thing);
		generator.WriteCallRegisteredFunctor(impl::getCastDummyName(), TargetLocation(ThisLocation{8}), thing);
		EXPECT_THROW(generator.WriteCallRegisteredFunctor(sys::StringView("ConstCastInfo"), TargetLocation(ThisLocation{8}), thing), VLRuntimeError);
		EXPECT_THROW(generator.WriteCallRegisteredFunctor(sys::StringView("NoSuchCast"), *s_pTarget), std::out_of_range);
		const InstructionList& list = generator.GetInstructions();
		// Only the forced cast is marked as able to throw.
		for (const sys::StringView name : {s_pCustom->instanceOf, s_pCustom->constCast, s_pCustom->typeCastForced, sys::StringView("ConstCastInfo")})
			EXPECT_EQ(FunctorCDataIdentity<impl::TypeInfoReference>(name).Create(Target())->CanThrow(), name == s_pCustom->typeCastForced) << name.ToString();
		using CastInfoIdentity = FunctorCDataIdentity<TargetLocation, impl::TypeInfoReference, impl::AddRefObjectWrapper>;
		EXPECT_FALSE(CastInfoIdentity(s_pCustom->castInfo).Create(TargetLocation(ThisLocation{0}), Target(), Thing())->CanThrow());
		const auto listing = [](const InstructionList& instructions) { return vl::test::compactCode(instructions); };
		const std::vector<std::string> lines = listing(list);
		EXPECT_EQ(lines, (std::vector<std::string>{"CallFunctor ConstCastInfo[TypeInfo_CastProbeTarget][Inline]", "CallFunctor CastInfo_CastProbe, .CFUNCTOR0",
							 "CallFunctor CastInfo_CastProbe, .CFUNCTOR1", "CallFunctor CastInfo_CastProbe, .CFUNCTOR1", "CallFunctor CastDummy, .CFUNCTOR2",
							 "CData:", ".CFUNCTOR0:", ".Location CastListing.Result (%gsp[1]+12)", ".TypeInfo CastProbeTarget", ".ObjectType InstrThing",
							 ".CFUNCTOR1:", ".Location (%rsp)+4", ".TypeInfo CastProbeTarget", ".ObjectType InstrThing", ".CFUNCTOR2:",
							 ".Location (%exc)+8", ".ObjectType InstrThing"}));
		EXPECT_EQ(listing(functor_test::read(functor_test::serialize(list))), lines);
	}
}
