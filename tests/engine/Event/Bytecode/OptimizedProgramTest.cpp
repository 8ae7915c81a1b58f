// Programs give the same results before and after the optimizer, with fewer
// instructions. A small model of the instructions' effects runs them: the
// script stack as bytes (4-byte slots, the top last) and a 64-byte frame.

#include "InstructionTestSupport.h"

#include "engine/Event/Bytecode/BytecodeOptimizer.h"
#include "engine/Event/Compile/LocalVariableLifetimeRecord.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>
#include <vector>

namespace vl::event
{
	namespace
	{
		class ModelMachine
		{
		public:
			// Runs to Return or the end; the stack's bytes afterwards.
			std::vector<std::uint8_t> Run(const InstructionList& code)
			{
				std::map<const Label*, std::uint32_t> places;
				for (std::uint32_t i = 0; i < code.Size(); ++i)
					if (code[i]->GetSerialKind() == 0)
						places[&static_cast<const PlaceLabelInstruction&>(*code[i]).GetLabel()] = i;
				m_frame.fill(0xCD);
				m_stack.clear();
				std::uint32_t pc = 0;
				for (int steps = 0; pc < code.Size(); ++steps)
				{
					if (steps > 100000)
						throw std::runtime_error("the model program does not end");
					const BaseInstruction& instruction = *code[pc++];
					if (const Label* target = Step(instruction))
						pc = places.at(target);
					if (instruction.GetSerialKind() == InstructionKind<ReturnInstruction>::value)
						break;
				}
				return m_stack;
			}

		private:
			template <class T>
			void Push(T value)
			{
				std::uint8_t bytes[16] = {};
				std::memcpy(bytes, &value, sizeof(T));
				m_stack.insert(m_stack.end(), bytes, bytes + (sizeof(T) < 4 ? 4 : sizeof(T)));
			}
			template <class T>
			T Pop()
			{
				const std::size_t slot = sizeof(T) < 4 ? 4 : sizeof(T);
				T value;
				std::memcpy(&value, m_stack.data() + m_stack.size() - slot, sizeof(T));
				m_stack.resize(m_stack.size() - slot);
				return value;
			}
			std::uint8_t* Slot(std::int32_t offset) { return m_frame.data() + m_frame.size() - offset; }
			static std::int32_t OffsetOf(const TargetLocation& location) { return location.GetLocal().GetOffset(); }
			static std::int32_t OffsetOf(const TargetVariableLocation& location) { return std::get<LocalLocation>(location.GetStorage()).GetOffset(); }

			void Load(std::int32_t offset, std::uint32_t width)
			{
				std::uint8_t bytes[16] = {};
				std::memcpy(bytes, Slot(offset), width);
				m_stack.insert(m_stack.end(), bytes, bytes + (width < 4 ? 4 : width));
			}
			void Store(std::int32_t offset, std::uint32_t width)
			{
				const std::uint32_t slot = width < 4 ? 4 : width;
				std::memcpy(Slot(offset), m_stack.data() + m_stack.size() - slot, width);
				m_stack.resize(m_stack.size() - slot);
			}
			template <class T, class F>
			void Binary(F operation)
			{
				const T top = Pop<T>();
				const T deeper = Pop<T>();
				Push(operation(deeper, top));
			}
			template <class T>
			const T& As(const BaseInstruction& instruction)
			{
				return static_cast<const T&>(instruction);
			}

			// The jump target when the instruction jumps.
			const Label* Step(const BaseInstruction& instruction)
			{
				switch (instruction.GetSerialKind())
				{
				case 0:
				case 142:
					return nullptr;
				case 1:
					Push(As<PushByteConstInstruction>(instruction).GetValue());
					return nullptr;
				case 2:
					Push(As<PushIntConstInstruction>(instruction).GetValue());
					return nullptr;
				case 3:
					Push(As<PushFloatConstInstruction>(instruction).GetValue());
					return nullptr;
				case 11:
				{
					const std::uint32_t size = As<PopInstruction>(instruction).GetSize();
					m_stack.resize(m_stack.size() - (size < 4 ? 4 : size));
					return nullptr;
				}
				case 127:
					m_stack.resize(m_stack.size() + As<AddSpaceInstruction>(instruction).GetValue(), 0xAB);
					return nullptr;
				case 18:
					std::memset(Slot(OffsetOf(As<InitByteInstruction>(instruction).GetLocation())), 0, 1);
					return nullptr;
				case 19:
					std::memset(Slot(OffsetOf(As<InitWordInstruction>(instruction).GetLocation())), 0, 4);
					return nullptr;
				case 20:
					std::memset(Slot(OffsetOf(As<InitDwordInstruction>(instruction).GetLocation())), 0, 8);
					return nullptr;
				case 27:
					Store(OffsetOf(As<StoreWordInstruction>(instruction).GetLocation()), 4);
					return nullptr;
				case 42:
					Load(OffsetOf(As<LoadWordInstruction>(instruction).GetLocation()), 4);
					return nullptr;
				case 45:
					// A reference is the frame offset it points at.
					Push(static_cast<std::uint64_t>(OffsetOf(As<LoadAsRefInstruction>(instruction).GetLocation())));
					return nullptr;
				case 47:
					Push(0.25f);
					return nullptr;
				case 65:
					Load(static_cast<std::int32_t>(Pop<std::uint64_t>()), 4);
					return nullptr;
				case 81:
					Binary<std::int32_t>([](std::int32_t b, std::int32_t a) { return b + a; });
					return nullptr;
				case 83:
					Binary<std::int32_t>([](std::int32_t b, std::int32_t a) { return b - a; });
					return nullptr;
				case 85:
					Binary<std::int32_t>([](std::int32_t b, std::int32_t a) { return b * a; });
					return nullptr;
				case 86:
					Binary<float>([](float b, float a) { return b * a; });
					return nullptr;
				case 90:
					Binary<float>([](float b, float a) { return std::fmod(b, a); });
					return nullptr;
				case 92:
					Push(std::uint8_t{Pop<std::uint8_t>() == 0});
					return nullptr;
				case 93:
				case 95:
				{
					std::uint8_t* slot = Slot(static_cast<std::int32_t>(Pop<std::uint64_t>()));
					std::int32_t value;
					std::memcpy(&value, slot, 4);
					value += instruction.GetSerialKind() == 93 ? 1 : -1;
					std::memcpy(slot, &value, 4);
					return nullptr;
				}
				case 94:
				case 96:
				{
					const bool up = instruction.GetSerialKind() == 94;
					std::uint8_t* slot = Slot(up ? As<IncrementLocalIntInstruction>(instruction).GetLocation().GetOffset()
												 : As<DecrementLocalIntInstruction>(instruction).GetLocation().GetOffset());
					std::int32_t value;
					std::memcpy(&value, slot, 4);
					value += up ? 1 : -1;
					std::memcpy(slot, &value, 4);
					return nullptr;
				}
				case 99:
					Binary<std::int32_t>([](std::int32_t b, std::int32_t a) { return std::int32_t{b < a}; });
					return nullptr;
				case 117:
					return &As<JumpInstruction>(instruction).GetLabel();
				case 118:
					return Pop<std::uint32_t>() == 0 ? &As<JumpIfNotInstruction>(instruction).GetLabel() : nullptr;
				case 119:
					return Pop<std::uint32_t>() != 0 ? &As<JumpIfInstruction>(instruction).GetLabel() : nullptr;
				case 132:
				{
					const std::uint32_t top = Pop<std::uint32_t>(), deeper = Pop<std::uint32_t>();
					Push(top);
					Push(deeper);
					return nullptr;
				}
				default:
					throw std::logic_error("the model machine has no such instruction");
				}
			}

			std::array<std::uint8_t, 64> m_frame{};
			std::vector<std::uint8_t> m_stack;
		};

		struct ModelProgram
		{
			std::vector<sys::Pointer<Label>> labels;
			InstructionList code;

			const Label& NewLabel()
			{
				labels.push_back(sys::Pointer<Label>(new Label()));
				return *labels.back();
			}
			void Place(const Label& label)
			{
				for (auto& owned : labels)
					if (owned.Get() == &label)
						code.PushBack(impl::makeInstruction<PlaceLabelInstruction>(std::move(owned)));
			}
			template <class T, class... Args>
			ModelProgram& Add(Args&&... args)
			{
				code.PushBack(impl::makeInstruction<T>(std::forward<Args>(args)...));
				return *this;
			}
		};

		LocalLocation modelLocal(std::int32_t offset, std::uint16_t index) { return LocalLocation(offset, index, LocalLocation::FIXED); }

		LocalVariableLifetimeRecord modelLocals()
		{
			LocalVariableLifetimeRecord record;
			record.vDeclarations.PushBack(LocalDeclaration{modelLocal(4, 0), LocalVariableType(core::TypeId(core::VariableType::Int))});
			record.vDeclarations.PushBack(LocalDeclaration{modelLocal(8, 1), LocalVariableType(core::TypeId(core::VariableType::Int))});
			record.vDeclarations.PushBack(LocalDeclaration{modelLocal(12, 2), LocalVariableType(core::TypeId(core::VariableType::Float))});
			return record;
		}

		void buildCountedLoop(ModelProgram& p)
		{
			const TargetLocation i(modelLocal(4, 0)), sum(modelLocal(8, 1));
			const Label& loop = p.NewLabel();
			const Label& end = p.NewLabel();
			p.Add<InitWordInstruction>(TargetVariableLocation(modelLocal(4, 0))).Add<InitWordInstruction>(TargetVariableLocation(modelLocal(8, 1)));
			p.Place(loop);
			p.Add<LoadWordInstruction>(i).Add<PushIntConstInstruction>(5).Add<PushIntConstInstruction>(5).Add<AddIntInstruction>();
			p.Add<LessWordInstruction>().Add<JumpIfNotInstruction>(end);
			p.Add<LoadWordInstruction>(sum).Add<LoadWordInstruction>(i).Add<PushIntConstInstruction>(3).Add<MulIntInstruction>().Add<AddIntInstruction>();
			p.Add<StoreWordInstruction>(sum);
			p.Add<LoadAsRefInstruction>(i).Add<IncrementIntInstruction>().Add<JumpInstruction>(loop);
			p.Add<PushIntConstInstruction>(99).Add<PopInstruction>(4u);
			p.Place(end);
			p.Add<LoadWordInstruction>(sum).Add<ReturnInstruction>();
		}

		void buildConstantBranches(ModelProgram& p)
		{
			const Label& other = p.NewLabel();
			const Label& end = p.NewLabel();
			p.Add<PushByteConstInstruction>(std::uint8_t{1}).Add<InvertBoolInstruction>().Add<JumpIfInstruction>(other);
			p.Add<PushIntConstInstruction>(3).Add<JumpInstruction>(end);
			p.Place(other);
			p.Add<PushIntConstInstruction>(4);
			p.Place(end);
			p.Add<PushFloatConstInstruction>(7.5f).Add<PushFloatConstInstruction>(2.0f).Add<ModFloatInstruction>();
			p.Add<LoadDtInstruction>().Add<PopInstruction>(4u).Add<AddSpaceInstruction>(4u).Add<PopInstruction>(4u).Add<ReturnInstruction>();
		}

		void buildForwardedLocals(ModelProgram& p)
		{
			const TargetLocation a(modelLocal(4, 0)), pointer(modelLocal(8, 1));
			p.Add<PushIntConstInstruction>(20).Add<StoreWordInstruction>(a).Add<LoadWordInstruction>(a);
			p.Add<PushIntConstInstruction>(6).Add<SwapWordInstruction>().Add<SubIntInstruction>();
			p.Add<InitWordInstruction>(TargetVariableLocation(modelLocal(8, 1))).Add<LoadAsRefInstruction>(pointer).Add<DecrementIntInstruction>();
			p.Add<LoadAsRefInstruction>(pointer).Add<ReadWordInstruction>().Add<ReturnInstruction>();
		}
	}

	TEST(OptimizedProgram, SameResultsWithFewerInstructions)
	{
		struct Case
		{
			const char* what;
			void (*build)(ModelProgram&);
			std::vector<std::uint8_t> result;
		};
		const auto bytesOf = [](auto... values)
		{
			std::vector<std::uint8_t> bytes;
			(
				[&](auto value)
				{
					std::uint8_t slot[sizeof(value)];
					std::memcpy(slot, &value, sizeof(value));
					bytes.insert(bytes.end(), slot, slot + sizeof(value));
				}(values),
				...);
			return bytes;
		};
		const std::vector<Case> cases = {
			{"counted loop", &buildCountedLoop, bytesOf(std::int32_t{135})},
			{"branches on constants", &buildConstantBranches, bytesOf(std::int32_t{3}, 1.5f)},
			{"forwarded locals", &buildForwardedLocals, bytesOf(std::int32_t{-14}, std::int32_t{-1})},
		};
		const LocalVariableLifetimeRecord locals = modelLocals();
		for (const Case& c : cases)
		{
			ModelProgram program;
			c.build(program);
			ModelMachine machine;
			const std::uint32_t before = program.code.Size();
			EXPECT_EQ(machine.Run(program.code), c.result) << c.what;
			BytecodeOptimizer optimizer(program.code, u"Model", locals, nullptr, {});
			optimizer.Run();
			EXPECT_LT(program.code.Size(), before) << c.what;
			EXPECT_EQ(machine.Run(program.code), c.result) << c.what << " optimized";
		}
	}
}
