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
		// Takes the inner data over.
		FusedMethodCallData(sys::Pointer<BaseCommandData> inner, const CommandDataDeclaration& declaration) noexcept;
		FusedMethodCallData(const FusedMethodCallData& other);
		FusedMethodCallData& operator=(const FusedMethodCallData&) = delete;
		~FusedMethodCallData() override;

		// A private declaration whose members are the method-call data's and then those of `inner`.
		static CommandDataDeclaration GenerateDeclaration(const CommandDataDeclaration& inner);

		MethodCallData& GetMethodCallData() noexcept { return m_methodCallData; }
		const MethodCallData& GetMethodCallData() const noexcept { return m_methodCallData; }
		BaseCommandData& GetInnerData() noexcept { return *m_pInner; }
		const BaseCommandData& GetInnerData() const noexcept { return *m_pInner; }

		const CommandDataDeclaration& GetDeclaration() const override { return m_declaration; }
		std::uint8_t GetDynamicType() const override;

	private:
		sys::Pointer<BaseCommandData> OnCopy() const override;
		BaseCommandData& OnEmplace(void* buffer) const override;
		std::uint64_t QuerySize() const override { return sizeof(FusedMethodCallData); }
		std::uint64_t CalculateHash() const override;
		bool CheckEquality(const BaseCommandData& other) const override;
		Destructor QueryDestructor() const override;

		MethodCallData m_methodCallData;
		sys::Pointer<BaseCommandData> m_pInner;
		const CommandDataDeclaration& m_declaration;
	};
}
