#pragma once
// The compile scheme of nodes that may suspend the script: a static test
// decides at compile time whether the node always, never or only sometimes
// suspends; in the last case the code is
//
//     begin; L: condition; yield-if(-not) L; end
//
// and the script resumes at L until the condition lets it pass.

#include "engine/Event/Bytecode/Location.h"
#include "engine/Event/Bytecode/LocationInitParam.h"
#include "sdk/System/ArrayView.h"
#include "sdk/System/FunctionRef.h"
#include "sdk/System/Pointer.h"
#include "sdk/System/StringView.h"

#include <cstdint>
#include <optional>

namespace vl::event
{
	class CompilationCallContext;
	class CompilationScopeContext;
	class Label;

	enum class StaticYieldResult : std::uint8_t
	{
		// Decided at run time.
		Dynamic = 0,
		// Suspended for ever: the outputs are never reached.
		Always = 1,
		Never = 2,
	};

	// What the callbacks of one compilation share.
	struct YieldCompileState
	{
		// The functor the node calls, when it has one.
		sys::StringView functor;
		LocalLocation timer;
		// Further locals the callbacks share (inputs evaluated once and read on every resume).
		LocalLocation inputs[3];
		// Placed by the end callback where the interrupted path starts.
		sys::Pointer<Label> pInterrupted;
		bool beganRun = false;
		bool isConstant = false;
	};

	struct YieldCallbacks
	{
		void (*begin)(CompilationCallContext& context, YieldCompileState& state) = nullptr;
		// True writes a yield-if, false a yield-if-not to the loop label.
		bool (*condition)(CompilationCallContext& context, YieldCompileState& state) = nullptr;
		void (*end)(CompilationCallContext& context, YieldCompileState& state) = nullptr;
		StaticYieldResult (*staticTest)(const CompilationCallContext& context) = nullptr;
	};

	// The same with a scope that the begin callback opens and that stays
	// open around the yield point; the condition callback receives it (null
	// when there is no begin callback or it opened none).
	struct YieldScopedCallbacks
	{
		sys::Pointer<CompilationScopeContext> (*begin)(CompilationCallContext& context, YieldCompileState& state) = nullptr;
		bool (*condition)(CompilationCallContext& context, CompilationScopeContext* scope, YieldCompileState& state) = nullptr;
		void (*end)(CompilationCallContext& context, YieldCompileState& state) = nullptr;
		StaticYieldResult (*staticTest)(const CompilationCallContext& context) = nullptr;
	};

	// How a yield-bound call goes on once it has completed.
	enum class YieldCompleteMode : std::uint8_t
	{
		// Through the first output.
		Continue = 0,
		// Through the output the call's bool result selects (output 0 for true).
		Conditional = 1,
		// Through the output the call's Int result indexes.
		Indexed = 2,
	};

	// Writes the native call; `operation` is the local that receives the
	// returned yield operation, null when the call keeps none.
	using YieldBindCallWriter = sys::FunctionRef<void(CompilationCallContext& context, const LocalLocation* operation)>;
	// The same, also given the targets of the used returns (null for a return
	// not used), made before the call so that the call can hand them to the
	// operation that writes them once it completes.
	using YieldBindTargetCallWriter = sys::FunctionRef<void(CompilationCallContext& context, const LocalLocation* operation,
		sys::ArrayView<const std::optional<ReturnTarget>, std::uint8_t> returns)>;

	namespace impl
	{
		void compileYield(CompilationCallContext& context, const YieldCallbacks& callbacks, YieldCompileState& state);
		void compileYieldScoped(CompilationCallContext& context, const YieldScopedCallbacks& callbacks, YieldCompileState& state);

		// A call of a bound function that may make its frame wait: with
		// `waits`, the returned operation goes into a local of its own and the
		// frame polls it (notified unless `quiet`) until it completes.
		void writeYieldBindCall(CompilationCallContext& context, bool waits, YieldCompleteMode mode, bool quiet, YieldBindCallWriter writeCall);
		void writeYieldBindCall(CompilationCallContext& context, bool waits, YieldCompleteMode mode, bool quiet, YieldBindTargetCallWriter writeCall);
	}
}
