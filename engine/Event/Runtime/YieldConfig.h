#pragma once
// The yield attributes a bound function that may suspend its caller receives
// as its first argument, read from the node's command data: whether the node
// blocks until the operation is done, and whether a new operation overwrites
// a running one (the bound function decides what that means).

#include "sdk/System/Pointer.h"

namespace vl::event
{
	class BaseCommandData;
	class CompilationCallContext;

	struct YieldConfigBlocking
	{
		explicit YieldConfigBlocking(bool blocking) noexcept : blocking(blocking) {}

		// Read from the command data of the node being compiled; data of
		// another kind, or none, is refused with a VLRuntimeError.
		static YieldConfigBlocking Get(const CompilationCallContext& context);

		// Of "BlockingData": the "IsBlocking" flag.
		static bool IsYielding(const BaseCommandData& data);
		static sys::Pointer<BaseCommandData> MakeData();

		bool blocking;
	};

	struct YieldConfigOverwrite
	{
		explicit YieldConfigOverwrite(bool overwrite) noexcept : overwrite(overwrite) {}

		static YieldConfigOverwrite Get(const CompilationCallContext& context);

		static sys::Pointer<BaseCommandData> MakeData();

		bool overwrite;
	};

	struct YieldConfigFull
	{
		YieldConfigFull(bool overwrite, bool blocking) noexcept : overwrite(overwrite), blocking(blocking) {}

		static YieldConfigFull Get(const CompilationCallContext& context);

		// Of "BlockingOverwriteData": the "IsBlocking" flag.
		static bool IsYielding(const BaseCommandData& data);
		static sys::Pointer<BaseCommandData> MakeData();

		bool overwrite;
		bool blocking;
	};
}
