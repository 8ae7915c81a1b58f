// The object access context of a command, and the warning for an exception
// that a finalizer throws while a script runs.

#include "CompileTestSupport.h"

#include "engine/Event/Bytecode/StaticVariableOffset.h"
#include "engine/Event/Bytecode/SymbolRegistry.h"
#include "engine/Event/Compile/FinalizerWarning.h"
#include "engine/Event/Compile/ObjectAccessContext.h"
#include "engine/Event/Runtime/StaticSectionID.h"
#include "engine/System/StackTrace.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vl::event
{
	namespace
	{
		TEST(ObjectAccessContext, StaticCommandsLoadTheirSection)
		{
			const StaticSectionID section{3, u"AccessGlobals"};
			const StaticVariableOffset context{section, 24, u"<CONTEXT>"};
			SymbolRegistry::RegisterSection(section);
			SymbolRegistry::RegisterStaticVariable(context);

			BytecodeGenerator generator;
			const ObjectAccessContext onSection(generator, &section);
			const ObjectAccessContext onObject(generator, nullptr);
			EXPECT_TRUE(generator.IsEmpty());
			EXPECT_EQ(&onSection.Generator(), &generator);
			onSection.WriteLoadContext();
			onObject.WriteLoadContext();
			const std::string written = vl::test::writtenCode(generator);
			const std::string expected = vl::test::writtenCode([&](BytecodeGenerator& g) {
				g.WriteLoadDword(TargetLocation(StaticLocation{&context, 0}));
				g.WriteLoadDword(TargetLocation(ThisLocation{8}));
			});

			SymbolRegistry::UnregisterStaticVariable(context);
			SymbolRegistry::UnregisterSection(section);
			EXPECT_EQ(written, expected);
		}

		// Every frame passes for one of generated script code.
		void finalizerTestDescribe(void*, std::uint64_t, sys::StackEntry& entry) { entry.description = "FinalizerScriptFrame [JIT]"; }

		TEST(FinalizerWarning, LoggedUnderEventWithTheScriptTrace)
		{
			vl::test::LogCapture log;
			impl::logFinalizerExceptionWarning(std::runtime_error("closing failed"));
			impl::logFinalizerExceptionWarning(std::runtime_error(""));
			sys::impl::setStackEntryResolver(&finalizerTestDescribe, nullptr);
			impl::logFinalizerExceptionWarning(std::runtime_error("inside a script"));
			sys::impl::setStackEntryResolver(nullptr, nullptr);
			ASSERT_EQ(log.Entries().size(), 3u);
			for (const vl::test::LoggedEntry& entry : log.Entries())
			{
				EXPECT_EQ(entry.module, "EVENT");
				EXPECT_EQ(entry.type, sys::LogType::Warning);
			}
			// No script runs here: the trace after the blank line is empty.
			EXPECT_EQ(log.Entries()[0].message, "Exception occured while executing finalizer: closing failed");
			EXPECT_NE(log.Entries()[0].line.find("closing failed\n\n"), std::string::npos);
			EXPECT_NE(log.Entries()[1].line.find("Exception occured while executing finalizer: \n\n"), std::string::npos);
			// The script's frames follow the blank line.
			EXPECT_NE(log.Entries()[2].line.find("inside a script\n\n"), std::string::npos);
			EXPECT_NE(log.Entries()[2].line.find("FinalizerScriptFrame [JIT]", log.Entries()[2].line.find("\n\n")), std::string::npos);
		}
	}
}
