#pragma once
// Finished generated code: a module's block laid out as code (read+execute)
// followed by its literal pool, constant data, inline slots, address table,
// per-function unwind records and the .eh_frame image that the unwinder
// walks, with every fix-up resolved.

#include "engine/Event/Jit/JitBuffer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace vl::event
{
	class BytecodeLinkStream;
	class CDataDestroyActionList;
	class CleanupHandlerInformation;
	class JitSourceAddresses;

	class IJitSegment
	{
	public:
		virtual ~IJitSegment() = default;
		// First and one-past-last address of the segment's used bytes.
		virtual std::pair<const char*, const char*> GetCodeRange() const noexcept = 0;
		// First and last range start registered in the exception-handler
		// information; both null when none was registered.
		virtual std::pair<const void*, const void*> GetHandlerRange() const noexcept = 0;
	};

	namespace impl
	{
		class JitModule;

		// Receives the link stream once the code addresses are known.
		struct JitLinkCallback
		{
			void* context = nullptr;
			void (*function)(void* context, BytecodeLinkStream& stream) = nullptr;
		};

		// The run-time routines that stand in where a module names no code of
		// its own: the handler of exception ranges without a handler frame and
		// the entry of resume records whose frame was not linked. Index 1 is
		// the large-yield form (flag b set), index 0 the object-restoring form.
		// The routines that own these roles register them here.
		struct JitFallbackRoutines
		{
			const void* defaultExceptionHandler[2] = {nullptr, nullptr};
			const void* leaveScriptFrame[2] = {nullptr, nullptr};
		};
		void setJitFallbackRoutines(const JitFallbackRoutines& routines) noexcept;
		const JitFallbackRoutines& getJitFallbackRoutines() noexcept;

		class JitSegment final : public IJitSegment
		{
		public:
			JitSegment(std::unique_ptr<JitBufferBlock> block, const void* ehFrame, std::unique_ptr<CDataDestroyActionList> destroyActions,
					   std::pair<const void*, const void*> handlerRange);
			~JitSegment() override;

			std::pair<const char*, const char*> GetCodeRange() const noexcept override;
			std::pair<const void*, const void*> GetHandlerRange() const noexcept override { return m_handlerRange; }

		private:
			std::unique_ptr<JitBufferBlock> m_pBlock;
			// The registered .eh_frame image (inside the block); null when
			// registration failed.
			const void* m_pEhFrame;
			std::unique_ptr<CDataDestroyActionList> m_pDestroyActions;
			std::pair<const void*, const void*> m_handlerRange;
		};

		// Seconds as the JIT's timing lines print them: "%f" without trailing
		// zeros, one digit behind the point kept (1.5, 2.0).
		std::string formatJitSeconds(double seconds);

		// Lays out, resolves, links and protects the module's code. Null for a
		// module without code (the link callback still runs once). Handler
		// information and source map may be null.
		std::unique_ptr<IJitSegment> finishJitModule(JitModule& module, JitLinkCallback link, CleanupHandlerInformation* handlers,
													 JitSourceAddresses* sourceMap);
	}
}
