#include "engine/Event/Jit/JitEmitter.h"
#include "engine/Event/Jit/JitModule.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vl::event
{
	namespace
	{
		using impl::JitEmitter;
		using R = JitRegister;

		struct EncodingCase
		{
			const char* instruction;
			void (*emit)(JitEmitter& emitter);
			std::string bytes;
		};

		std::string ff8()
		{
			return std::string(8, '\xff');
		}

		// Expected bytes as the system assembler (binutils `as`) encodes the
		// instruction named in each case.
		const EncodingCase kCases[] = {
			{"mov rax, [rsp]", [](JitEmitter& e) { e.Mov(jitMemory(R::RSP, 0), R::RAX, 8); }, vl::test::bytesOf({0x48, 0x8b, 0x04, 0x24})},
			{"mov rax, [rsp+40]", [](JitEmitter& e) { e.Mov(jitMemory(R::RSP, 40), R::RAX, 8); }, vl::test::bytesOf({0x48, 0x8b, 0x44, 0x24, 0x28})},
			{"mov rax, [r12+200]", [](JitEmitter& e) { e.Mov(jitMemory(R::R12, 200), R::RAX, 8); },
			 vl::test::bytesOf({0x49, 0x8b, 0x84, 0x24, 0xc8, 0x00, 0x00, 0x00})},
			{"lea rcx, [rip-1]", [](JitEmitter& e) { e.Lea(jitMemory(R::RIP, -1), R::RCX); },
			 vl::test::bytesOf({0x48, 0x8d, 0x0d, 0xff, 0xff, 0xff, 0xff})},
			{"call [rip-1]", [](JitEmitter& e) { e.CallAddress(reinterpret_cast<const void*>(&ff8)); },
			 vl::test::bytesOf({0xff, 0x15, 0xff, 0xff, 0xff, 0xff})},
			{"xor eax, eax (mov eax, 0)", [](JitEmitter& e) { e.MovImmediate(0, R::EAX); }, vl::test::bytesOf({0x31, 0xc0})},
			{"movabs rcx, -1", [](JitEmitter& e) { e.MovImmediate(-1, R::RCX); }, vl::test::bytesOf({0x48, 0xb9}) + ff8()},
			{"movabs rdi, -1", [](JitEmitter& e) { e.MovImmediate(-1, R::RDI); }, vl::test::bytesOf({0x48, 0xbf}) + ff8()},
			{"mov rdx, 0x12345678", [](JitEmitter& e) { e.MovImmediate(0x12345678, R::RDX); },
			 vl::test::bytesOf({0x48, 0xc7, 0xc2, 0x78, 0x56, 0x34, 0x12})},
			{"mov esi, 7", [](JitEmitter& e) { e.MovImmediate(7, R::ESI); }, vl::test::bytesOf({0xbe, 0x07, 0x00, 0x00, 0x00})},
			{"mov r8d, 5", [](JitEmitter& e) { e.MovImmediate(5, R::R8D); }, vl::test::bytesOf({0x41, 0xb8, 0x05, 0x00, 0x00, 0x00})},
			{"mov byte [rcx+4], 1", [](JitEmitter& e) { e.MovImmediate(1, jitMemory(R::RCX, 4), 1); }, vl::test::bytesOf({0xc6, 0x41, 0x04, 0x01})},
			{"movabs rdx, 0x80000000; mov [rax], rdx", [](JitEmitter& e) { e.MovImmediate(std::int64_t(0x80000000), jitMemory(R::RAX), 8); },
			 vl::test::bytesOf({0x48, 0xba, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x48, 0x89, 0x10})},
			{"add qword [rcx], 127", [](JitEmitter& e) { e.AddImmediate(127, jitMemory(R::RCX), 8); }, vl::test::bytesOf({0x48, 0x83, 0x01, 0x7f})},
			{"add qword [rcx], 128", [](JitEmitter& e) { e.AddImmediate(128, jitMemory(R::RCX), 8); },
			 vl::test::bytesOf({0x48, 0x81, 0x01, 0x80, 0x00, 0x00, 0x00})},
			{"sub qword [rcx], 4", [](JitEmitter& e) { e.SubImmediate(4, jitMemory(R::RCX), 8); }, vl::test::bytesOf({0x48, 0x83, 0x29, 0x04})},
			{"add byte [r12+8], 1", [](JitEmitter& e) { e.AddImmediate(1, jitMemory(R::R12, 8), 1); },
			 vl::test::bytesOf({0x41, 0x80, 0x44, 0x24, 0x08, 0x01})},
			{"xor al, 1", [](JitEmitter& e) { e.XorImmediate(1, R::AL); }, vl::test::bytesOf({0x34, 0x01})},
			{"xor eax, 0x100", [](JitEmitter& e) { e.XorImmediate(0x100, R::EAX); }, vl::test::bytesOf({0x35, 0x00, 0x01, 0x00, 0x00})},
			{"xor rax, 0x100", [](JitEmitter& e) { e.XorImmediate(0x100, R::RAX); }, vl::test::bytesOf({0x48, 0x35, 0x00, 0x01, 0x00, 0x00})},
			{"xor ecx, 1", [](JitEmitter& e) { e.XorImmediate(1, R::ECX); }, vl::test::bytesOf({0x83, 0xf1, 0x01})},
			{"cmp ecx, eax", [](JitEmitter& e) { e.Compare(R::EAX, R::ECX); }, vl::test::bytesOf({0x39, 0xc1})},
			{"cmp eax, [rcx]", [](JitEmitter& e) { e.Compare(jitMemory(R::RCX), R::EAX); }, vl::test::bytesOf({0x3b, 0x01})},
			{"comiss xmm0, xmm1", [](JitEmitter& e) { e.Compare(R::XMM1, R::XMM0, 4); }, vl::test::bytesOf({0x0f, 0x2f, 0xc1})},
			{"mov rbx, rdi", [](JitEmitter& e) { e.Mov(R::RDI, R::RBX); }, vl::test::bytesOf({0x48, 0x89, 0xfb})},
			{"mov rdi, r12", [](JitEmitter& e) { e.Mov(R::R12, R::RDI); }, vl::test::bytesOf({0x4c, 0x89, 0xe7})},
			{"mov rsi, [rdi+8]", [](JitEmitter& e) { e.Mov(jitMemory(R::RDI, 8), R::RSI, 8); }, vl::test::bytesOf({0x48, 0x8b, 0x77, 0x08})},
			{"mov [rdi+16], esi", [](JitEmitter& e) { e.Mov(R::ESI, jitMemory(R::RDI, 16), 4); }, vl::test::bytesOf({0x89, 0x77, 0x10})},
			{"mov [rsp+8], rsi", [](JitEmitter& e) { e.Mov(R::RSI, jitMemory(R::RSP, 8), 8); }, vl::test::bytesOf({0x48, 0x89, 0x74, 0x24, 0x08})},
			{"mov [r13+0], rax", [](JitEmitter& e) { e.Mov(R::RAX, jitMemory(R::R13, 0), 8); }, vl::test::bytesOf({0x49, 0x89, 0x45, 0x00})},
			{"mov [rcx], edx", [](JitEmitter& e) { e.Mov(R::EDX, jitMemory(R::RCX), 4); }, vl::test::bytesOf({0x89, 0x11})},
			{"mov eax, [rcx]", [](JitEmitter& e) { e.Mov(jitMemory(R::RCX), R::EAX, 4); }, vl::test::bytesOf({0x8b, 0x01})},
			{"mov r8b, [rcx]", [](JitEmitter& e) { e.Mov(jitMemory(R::RCX), R::R8B, 1); }, vl::test::bytesOf({0x44, 0x8a, 0x01})},
			{"movdqu xmm0, [rcx]", [](JitEmitter& e) { e.Mov(jitMemory(R::RCX), R::XMM0, 16); }, vl::test::bytesOf({0xf3, 0x0f, 0x6f, 0x01})},
			{"movups [rsp+32], xmm0", [](JitEmitter& e) { e.Mov(R::XMM0, jitMemory(R::RSP, 32), 16); },
			 vl::test::bytesOf({0x0f, 0x11, 0x44, 0x24, 0x20})},
			{"movss xmm1, [rcx]", [](JitEmitter& e) { e.Mov(jitMemory(R::RCX), R::XMM1, 4); }, vl::test::bytesOf({0xf3, 0x0f, 0x10, 0x09})},
			{"movd [rax], xmm0", [](JitEmitter& e) { e.Mov(R::XMM0, jitMemory(R::RAX), 4); }, vl::test::bytesOf({0x66, 0x0f, 0x7e, 0x00})},
			{"movd xmm0, eax", [](JitEmitter& e) { e.Mov(R::EAX, R::XMM0); }, vl::test::bytesOf({0x66, 0x0f, 0x6e, 0xc0})},
			{"movss xmm0, xmm1", [](JitEmitter& e) { e.Mov(R::XMM1, R::XMM0); }, vl::test::bytesOf({0xf3, 0x0f, 0x10, 0xc1})},
			{"movzx eax, byte [rcx]", [](JitEmitter& e) { e.MovZeroExtend(jitMemory(R::RCX), R::EAX); }, vl::test::bytesOf({0x0f, 0xb6, 0x01})},
			{"movzx edx, dl", [](JitEmitter& e) { e.MovZeroExtend(R::DL, R::EDX); }, vl::test::bytesOf({0x0f, 0xb6, 0xd2})},
			{"lea rax, [rsp+32]", [](JitEmitter& e) { e.Lea(jitMemory(R::RSP, 32), R::RAX); }, vl::test::bytesOf({0x48, 0x8d, 0x44, 0x24, 0x20})},
			{"sub [rax], ecx", [](JitEmitter& e) { e.Sub(R::ECX, jitMemory(R::RAX), 4); }, vl::test::bytesOf({0x29, 0x08})},
			{"addss xmm0, xmm1", [](JitEmitter& e) { e.Add(R::XMM1, R::XMM0); }, vl::test::bytesOf({0xf3, 0x0f, 0x58, 0xc1})},
			{"divss xmm0, xmm1", [](JitEmitter& e) { e.DivScalar(R::XMM1, R::XMM0); }, vl::test::bytesOf({0xf3, 0x0f, 0x5e, 0xc1})},
			{"imul eax, [rcx]", [](JitEmitter& e) { e.Mul(jitMemory(R::RCX), R::EAX); }, vl::test::bytesOf({0x0f, 0xaf, 0x01})},
			{"imul edx, eax, 12", [](JitEmitter& e) { e.MulImmediate(12, R::EAX, R::EDX); }, vl::test::bytesOf({0x6b, 0xd0, 0x0c})},
			{"imul rax, rax, 1000", [](JitEmitter& e) { e.MulImmediate(1000, R::RAX, R::RAX); },
			 vl::test::bytesOf({0x48, 0x69, 0xc0, 0xe8, 0x03, 0x00, 0x00})},
			{"imul by 1 of a register into itself", [](JitEmitter& e) { e.MulImmediate(1, R::EAX, R::EAX); }, ""},
			{"idiv dword [rcx]", [](JitEmitter& e) { e.SignedDivide(jitMemory(R::RCX), 4); }, vl::test::bytesOf({0xf7, 0x39})},
			{"cdq", [](JitEmitter& e) { e.SignExtendEax(); }, vl::test::bytesOf({0x99})},
			{"test al, al", [](JitEmitter& e) { e.Test(R::AL, R::AL); }, vl::test::bytesOf({0x84, 0xc0})},
			{"test rax, rax", [](JitEmitter& e) { e.Test(R::RAX, R::RAX); }, vl::test::bytesOf({0x48, 0x85, 0xc0})},
			{"ptest xmm0, xmm0", [](JitEmitter& e) { e.Test(R::XMM0, R::XMM0); }, vl::test::bytesOf({0x66, 0x0f, 0x38, 0x17, 0xc0})},
			{"pxor xmm0, xmm0", [](JitEmitter& e) { e.MovImmediate128(0, 0, R::XMM0); }, vl::test::bytesOf({0x66, 0x0f, 0xef, 0xc0})},
			{"setl al", [](JitEmitter& e) { e.SetCondition(R::AL, JitCondition::Less); }, vl::test::bytesOf({0x0f, 0x9c, 0xc0})},
			{"cvtsi2ss xmm0, [rcx]", [](JitEmitter& e) { e.ConvertIntToFloat(jitMemory(R::RCX), R::XMM0); },
			 vl::test::bytesOf({0xf3, 0x0f, 0x2a, 0x01})},
			{"cvttss2si rax, xmm0", [](JitEmitter& e) { e.ConvertFloatToInt(R::XMM0, R::RAX); }, vl::test::bytesOf({0xf3, 0x48, 0x0f, 0x2c, 0xc0})},
			{"cvttss2si edx, xmm0", [](JitEmitter& e) { e.ConvertFloatToInt(R::XMM0, R::EDX); }, vl::test::bytesOf({0xf3, 0x0f, 0x2c, 0xd0})},
			{"push r12", [](JitEmitter& e) { e.PushRegister(R::R12); }, vl::test::bytesOf({0x41, 0x54})},
			{"pop rbx", [](JitEmitter& e) { e.PopRegister(R::RBX); }, vl::test::bytesOf({0x5b})},
			{"jmp rax", [](JitEmitter& e) { e.JumpToOperand(R::RAX); }, vl::test::bytesOf({0xff, 0xe0})},
			{"lea rdx, [rip+2]; nop; nop", [](JitEmitter& e) { e.LeaPastCode(R::RDX, [&] { e.Nop(); e.Nop(); }); },
			 vl::test::bytesOf({0x48, 0x8d, 0x15, 0x02, 0x00, 0x00, 0x00, 0x90, 0x90})},
			{"mov qword [rsp+32], 1; mov qword [rsp+40], 2", [](JitEmitter& e) { e.MovImmediate128(1, 2, jitMemory(R::RSP, 32)); },
			 vl::test::bytesOf({0x48, 0xc7, 0x44, 0x24, 0x20, 0x01, 0x00, 0x00, 0x00, 0x48, 0xc7, 0x44, 0x24, 0x28, 0x02, 0x00, 0x00, 0x00})},
			{"call rel32 -1 (no address yet)", [](JitEmitter& e) { e.CallAddress(nullptr); }, vl::test::bytesOf({0xe8, 0xff, 0xff, 0xff, 0xff})},
			{"call [rax+8]", [](JitEmitter& e) { e.CallOrJumpOperand(jitMemory(R::RAX, 8), false); }, vl::test::bytesOf({0xff, 0x50, 0x08})},
		};

		class JitEncoderTest : public ::testing::TestWithParam<EncodingCase>
		{
		};
	}

	TEST_P(JitEncoderTest, EncodesAsTheAssemblerDoes)
	{
		const EncodingCase& encoding = GetParam();
		auto module = impl::createJitModule();
		JitEmitter emitter(*module);
		emitter.BeginFunction(nullptr, 0, 0, 0, 0, 0, 1);
		const std::uint32_t start = emitter.GetCodeOffset();
		encoding.emit(emitter);
		const std::uint32_t end = emitter.GetCodeOffset();
		EXPECT_EQ(std::string(module->GetBlock()->GetData(start), end - start), encoding.bytes) << encoding.instruction;
	}

	INSTANTIATE_TEST_SUITE_P(Instructions, JitEncoderTest, ::testing::ValuesIn(kCases));

	TEST(JitEncoder, FloatConstantsGoToTheLiteralPool)
	{
		auto module = impl::createJitModule();
		JitEmitter emitter(*module);
		emitter.BeginFunction(nullptr, 0, 0, 0, 0, 0, 1);
		emitter.MovImmediate(1.5f, R::XMM1);
		// movss xmm1, [rip + disp32] with the disp32 recorded against 8 literal bytes.
		EXPECT_EQ(std::string(module->GetBlock()->GetData(0), 4), vl::test::bytesOf({0xf3, 0x0f, 0x10, 0x0d}));
		ASSERT_EQ(module->GetLiteralPool().size(), 8u);
		float stored = 0.0f;
		std::memcpy(&stored, module->GetLiteralPool().data(), 4);
		EXPECT_EQ(stored, 1.5f);
		ASSERT_EQ(emitter.GetRecord().vLiterals.Size(), 1u);
		EXPECT_EQ(emitter.GetRecord().vLiterals[0].offset, 4u);
		// Zero needs no literal.
		emitter.MovImmediate(0.0f, R::XMM0);
		EXPECT_EQ(module->GetLiteralPool().size(), 8u);
	}

	TEST(JitEncoder, OnlyR12AndR13NamedAsRegistersJoinTheFrame)
	{
		auto module = impl::createJitModule();
		JitEmitter emitter(*module);
		emitter.BeginFunction(nullptr, 0, 0, 0, 0, 0, 0);
		emitter.Mov(jitMemory(R::R12, 8), R::RAX, 8);
		EXPECT_EQ(emitter.GetState().layout.r12, 0);
		emitter.Mov(R::EAX, R::R13D);
		EXPECT_EQ(emitter.GetState().layout.r13, 1);
		EXPECT_EQ(emitter.GetState().layout.r12, 0);
		emitter.PushRegister(R::R12);
		EXPECT_EQ(emitter.GetState().layout.r12, 1);
	}

	TEST(JitEncoder, RegisterOfSizeMapsTheArgumentRegisters)
	{
		EXPECT_EQ(registerOfSize(R::RAX, 1), R::AL);
		EXPECT_EQ(registerOfSize(R::RDX, 4), R::EDX);
		EXPECT_EQ(registerOfSize(R::R12, 8), R::R12);
		EXPECT_EQ(registerOfSize(R::RSI, 4), R::ESI);
		EXPECT_EQ(registerOfSize(R::RDI, 1), R::EDI);
		EXPECT_EQ(registerOfSize(R::R10, 1), R::R13B);
	}
}
