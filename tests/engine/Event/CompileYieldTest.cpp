#include "engine/Event/BytecodeAttributeSupplier.h"
#include "engine/Event/CompileYield.h"
#include "engine/Event/Model/CommandData.h"
#include "engine/Event/Runtime/YieldConfig.h"
#include "sdk/System/Exception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vl::event
{
	namespace
	{
		std::string yieldRecordingLocal(LocalLocation local) { return "local " + std::to_string(local.GetIdentity()); }

		// Writes every operation that reaches it as one line of text.
		class YieldRecordingContext final : public CompilationCallContext
		{
		public:
			class Scope final : public CompilationScopeContext
			{
			public:
				explicit Scope(std::vector<std::string>& written) : m_written(written) { m_written.push_back("open scope"); }
				~Scope() override { m_written.push_back("close scope"); }
				LabelId GetEndLabel() override { return 99; }

			private:
				std::vector<std::string>& m_written;
			};

			std::optional<float> GetConstantFloat(std::uint8_t) const override { return std::nullopt; }
			std::optional<bool> GetConstantBool(std::uint8_t) const override { return std::nullopt; }
			LocalLocation AccessAttributeAsLocal(std::uint8_t, bool) override { return MakeLocal(); }
			void AccessAttribute(std::uint8_t input) override { written.push_back("input " + std::to_string(input)); }
			void WriteLoadContext() override { written.push_back("load context"); }
			LocalLocation MakeLocalVariable(LocalVariableType type) override
			{
				const LocalLocation local = MakeLocal();
				written.push_back("new " + yieldRecordingLocal(local) + " of type " + std::to_string(int(type.kind)));
				return local;
			}
			void MarkLocalInitialized(LocalLocation local) override { written.push_back("initialised " + yieldRecordingLocal(local)); }
			void CallOutputSlot(std::uint8_t slot) override { written.push_back("output " + std::to_string(slot)); }
			void CallScopedOutputSlot(std::uint8_t slot) override { written.push_back("scoped output " + std::to_string(slot)); }
			void CallConditionalOutputSlot() override { written.push_back("output by bool"); }
			void CallIndexedOutputSlot() override { written.push_back("output by index"); }
			void ReleaseLocals() override { written.push_back("release locals"); }
			sys::Pointer<CompilationScopeContext> BeginScope() override { return sys::makePointer<Scope>(written); }
			const BaseCommandData* GetCommandData() const override { return commandData; }
			void PreparePromotedReturns(sys::Vector<LocalLocation, std::uint32_t>& initialised) override
			{
				for (int i = 0; i < promotedReturns; i++)
					initialised.EmplaceBack(MakeLocal());
				written.push_back("promoted returns " + std::to_string(promotedReturns));
			}
			LabelId AddLabel(bool yieldTarget) override
			{
				written.push_back("label " + std::to_string(m_nextLabel) + (yieldTarget ? " resumes" : ""));
				return m_nextLabel++;
			}
			void WriteYield(LabelId label) override { written.push_back("yield to " + std::to_string(label)); }
			void WriteYieldIf(LabelId label) override { written.push_back("yield-if to " + std::to_string(label)); }
			void WriteYieldIfNot(LabelId label) override { written.push_back("yield-if-not to " + std::to_string(label)); }
			void WriteYieldOperation(LocalLocation local, bool notify) override
			{
				written.push_back("yield operation on " + yieldRecordingLocal(local) + (notify ? " notified" : ""));
			}
			LabelId BeginWriteJump() override { return m_nextLabel++; }
			LabelId BeginWriteJumpIfNot() override { return m_nextLabel++; }
			void PlaceLabel(LabelId) override {}
			void WriteRunTimer(LocalLocation local) override { written.push_back("run timer on " + yieldRecordingLocal(local)); }
			void WriteCallFunctor(sys::StringView, LocalLocation) override {}

			std::vector<std::string> written;
			const BaseCommandData* commandData = nullptr;
			int promotedReturns = 0;

		private:
			LocalLocation MakeLocal()
			{
				const auto identity = m_nextLocal++;
				return LocalLocation(8 * (identity + 1), identity, 0);
			}

			std::uint16_t m_nextLocal = 0;
			LabelId m_nextLabel = 0;
		};

		StaticYieldResult g_yieldTestStatic = StaticYieldResult::Dynamic;
		bool g_yieldTestWaitWhileTrue = true;

		StaticYieldResult yieldTestStatic(const CompilationCallContext&) { return g_yieldTestStatic; }
		void yieldTestBegin(CompilationCallContext& context, YieldCompileState&) { context.AccessAttribute(0); }
		bool yieldTestCondition(CompilationCallContext& context, YieldCompileState&)
		{
			context.AccessAttribute(1);
			return g_yieldTestWaitWhileTrue;
		}
		void yieldTestEnd(CompilationCallContext& context, YieldCompileState& state)
		{
			context.CallOutputSlot(state.beganRun ? 0 : 1);
		}
		sys::Pointer<CompilationScopeContext> yieldTestScopedBegin(CompilationCallContext& context, YieldCompileState&)
		{
			context.AccessAttribute(0);
			return context.BeginScope();
		}
		bool yieldTestScopedCondition(CompilationCallContext& context, CompilationScopeContext* scope, YieldCompileState&)
		{
			context.AccessAttribute(scope ? 2 : 1);
			return g_yieldTestWaitWhileTrue;
		}

		using YieldTestLines = std::vector<std::string>;
	}

	TEST(CompileYieldTest, EachStaticResultWritesItsCode)
	{
		const YieldCallbacks plain{&yieldTestBegin, &yieldTestCondition, &yieldTestEnd, &yieldTestStatic};
		const YieldScopedCallbacks scoped{&yieldTestScopedBegin, &yieldTestScopedCondition, &yieldTestEnd, &yieldTestStatic};
		const struct
		{
			StaticYieldResult result;
			bool waitWhileTrue;
			YieldTestLines plain;
			YieldTestLines scoped;
		} cases[] = {
			{StaticYieldResult::Dynamic, true,
				{"input 0", "label 0 resumes", "input 1", "yield-if to 0", "output 0"},
				{"input 0", "open scope", "label 0 resumes", "input 2", "yield-if to 0", "close scope", "output 0"}},
			{StaticYieldResult::Dynamic, false,
				{"input 0", "label 0 resumes", "input 1", "yield-if-not to 0", "output 0"},
				{"input 0", "open scope", "label 0 resumes", "input 2", "yield-if-not to 0", "close scope", "output 0"}},
			{StaticYieldResult::Always, true, {"label 0 resumes", "yield to 0"}, {"label 0 resumes", "yield to 0"}},
			{StaticYieldResult::Never, true, {"output 1"}, {"output 1"}},
		};
		for (const auto& entry : cases)
		{
			g_yieldTestStatic = entry.result;
			g_yieldTestWaitWhileTrue = entry.waitWhileTrue;
			YieldRecordingContext plainContext;
			YieldCompileState plainState;
			impl::compileYield(plainContext, plain, plainState);
			EXPECT_EQ(plainContext.written, entry.plain) << int(entry.result);

			YieldRecordingContext scopedContext;
			YieldCompileState scopedState;
			impl::compileYieldScoped(scopedContext, scoped, scopedState);
			EXPECT_EQ(scopedContext.written, entry.scoped) << int(entry.result);
		}

		// Without a static test or a begin the decision is left to run time.
		YieldRecordingContext context;
		YieldCompileState state;
		g_yieldTestWaitWhileTrue = true;
		impl::compileYieldScoped(context, {nullptr, &yieldTestScopedCondition, &yieldTestEnd, nullptr}, state);
		EXPECT_EQ(context.written, (YieldTestLines{"label 0 resumes", "input 1", "yield-if to 0", "output 1"}));
	}

	TEST(CompileYieldTest, YieldBindCallsKeepTheirOperationAndContinueByMode)
	{
		const struct
		{
			bool waits;
			YieldCompleteMode mode;
			bool quiet;
			YieldTestLines expected;
		} cases[] = {
			{true, YieldCompleteMode::Continue, false,
				{"new local 0 of type 4", "call into local 0", "promoted returns 2", "yield operation on local 0 notified", "initialised local 1",
					"initialised local 2", "release locals", "output 0"}},
			{true, YieldCompleteMode::Indexed, true,
				{"new local 0 of type 4", "call into local 0", "promoted returns 2", "yield operation on local 0", "initialised local 1",
					"initialised local 2", "release locals", "output by index"}},
			{false, YieldCompleteMode::Conditional, false, {"call", "release locals", "output by bool"}},
		};
		for (const auto& entry : cases)
		{
			YieldRecordingContext context;
			context.promotedReturns = 2;
			impl::writeYieldBindCall(context, entry.waits, entry.mode, entry.quiet,
				[](CompilationCallContext& target, const LocalLocation* operation)
				{
					static_cast<YieldRecordingContext&>(target).written.push_back(
						operation ? "call into " + yieldRecordingLocal(*operation) : std::string("call"));
				});
			EXPECT_EQ(context.written, entry.expected) << entry.waits << int(entry.mode);
		}
	}

	TEST(CompileYieldTest, YieldConfigurationsComeFromTheNodesCommandData)
	{
		YieldRecordingContext context;
		EXPECT_THROW(YieldConfigBlocking::Get(context), VLRuntimeError);

		sys::Pointer<BaseCommandData> blocking = YieldConfigBlocking::MakeData();
		static_cast<BlockingCommandData&>(*blocking).m_isBlocking = false;
		context.commandData = blocking.Get();
		EXPECT_FALSE(YieldConfigBlocking::Get(context).blocking);
		EXPECT_THROW(YieldConfigFull::Get(context), VLRuntimeError);

		sys::Pointer<BaseCommandData> full = YieldConfigFull::MakeData();
		static_cast<BlockingOverwriteCommandData&>(*full).m_overwrite = true;
		context.commandData = full.Get();
		const YieldConfigFull config = YieldConfigFull::Get(context);
		EXPECT_TRUE(config.overwrite);
		EXPECT_TRUE(config.blocking);
		EXPECT_THROW(YieldConfigOverwrite::Get(context), VLRuntimeError);

		sys::Pointer<BaseCommandData> overwrite = YieldConfigOverwrite::MakeData();
		static_cast<OverwriteCommandData&>(*overwrite).m_overwrite = false;
		context.commandData = overwrite.Get();
		EXPECT_FALSE(YieldConfigOverwrite::Get(context).overwrite);
	}
}

namespace vl::event
{
	TEST(CompileYieldTest, LastOutputSlotIsTakenFromItsStackSlot)
	{
		Stack stack(64);
		stack.Push<std::uint8_t>(255);
		stack.Push<std::uint8_t>(2);
		EXPECT_EQ(BytecodeAttributeSupplier<LastOutputSlot>::PopAttribute(stack).slot, 2u);
		EXPECT_EQ(stack.GetPosition(), stack.GetTop() - 4);
		EXPECT_EQ(BytecodeAttributeSupplier<LastOutputSlot>::PopAttribute(stack).slot, 255u);
		EXPECT_TRUE(stack.IsEmpty());
	}
}
