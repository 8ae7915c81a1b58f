#pragma once
// The data of method-call nodes ("MethodCallData", private: no method can
// carry it) and the fused data that a script method keeps when it uses the
// data of another node kind: the call's own data followed by the other
// kind's members, declared as "MethodCall: {}" with the other kind's name.

#include "engine/Event/Model/CommandData.h"
#include "sdk/System/Pointer.h"

namespace vl::event
{
	struct MethodCallData final : CommandData<MethodCallData>
	{
		static CommandDataDeclaration GenerateDeclaration();
		bool m_exceptionGuarded;
	};

	class FusedMethodCallData final : public BaseCommandData
	{
	public:
		// Every fused object carries this type number, whatever its used data is.
		static constexpr unsigned char FUSED_METHOD_TYPE = 254;

		// Takes the used data over (the source is left empty); `declaration` is the fused one.
		FusedMethodCallData(sys::Pointer<BaseCommandData> used, const CommandDataDeclaration& declaration) noexcept;
		FusedMethodCallData(const FusedMethodCallData& other);
		FusedMethodCallData& operator=(const FusedMethodCallData&) = delete;
		~FusedMethodCallData() override;

		// A private declaration whose members are the method-call data's and then those of `used`.
		static CommandDataDeclaration GenerateDeclaration(const CommandDataDeclaration& used);
		static std::uint8_t GetStaticType() noexcept { return FUSED_METHOD_TYPE; }

		MethodCallData& GetMethodData() noexcept { return m_methodCallData; }
		const MethodCallData& GetMethodData() const noexcept { return m_methodCallData; }
		BaseCommandData& GetUsedData() noexcept { return *m_pUsed; }
		const BaseCommandData& GetUsedData() const noexcept { return *m_pUsed; }

		const CommandDataDeclaration& GetDeclaration() const override { return m_declaration; }
		std::uint8_t GetDynamicType() const override { return FUSED_METHOD_TYPE; }

	private:
		sys::Pointer<BaseCommandData> OnCopy() const override;
		BaseCommandData& OnEmplace(void* buffer) const override;
		std::uint64_t QuerySize() const override { return sizeof(FusedMethodCallData); }
		std::uint64_t CalculateHash() const override;
		bool CheckEquality(const BaseCommandData& other) const override;
		Destructor QueryDestructor() const override;

		MethodCallData m_methodCallData;
		sys::Pointer<BaseCommandData> m_pUsed;
		const CommandDataDeclaration& m_declaration;
	};
}
