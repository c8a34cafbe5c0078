// 设置: every switch of the product in four sections. Working parts: the hotkey row, logging out,
// the sync row, the Account page, the usage meter, export, weekly delivery, the insights opt-in,
// and the stored preferences (clipboard, blocklist, delivery time, mood cover). The local
// processing mode holds its choice only while the view is shown.
import { useEffect, useState } from "react";
import { chooseDeliveryTime, loadDeliveryTime } from "../../core/deliveryTime";
import { failureText, fetchDigestDelivery, getAccountLabel, isNotFound, logout, setDigestDelivery } from "../../core/api";
import { env, firePageEvent } from "../../core/env";
import { readInsightsOptIn, setInsightsOptIn } from "../../core/insightsOptIn";
import {
  DELIVERY_TIMES,
  deliveryTimeLabel,
  readPreferences,
  writePreferences,
  type ClipboardMode,
  type Preferences,
} from "../../core/preferences";
import { ledger, SYNC_NOW_EVENT } from "../../core/records";
import { useCollections, useLocalService, useSyncState } from "../../core/react";
import { HotkeySettingRow } from "../../shell/hotkeyRecorder";
import { AccountPage } from "../account/AccountPage";
import { OpenOutboxButton } from "../outbox/OpenOutboxButton";
import { useToast } from "../toast/Toast";
import { exportArchive } from "./archiveExport";
import { AutostartRow } from "./AutostartRow";
import { BlocklistManager } from "./BlocklistManager";
import { Switch } from "../switch/Switch";
import { SettingRow, SettingSection } from "./SettingRow";
import { syncStatusText } from "./syncText";
import { usageMeter } from "./usageMeter";
import "./settings.css";

export const RELOAD_AFTER_LOGOUT_MS = 300;

const CLIPBOARD_CHOICES: Array<[ClipboardMode, string]> = [
  ["confirm", "确认后收取"],
  ["all", "全量收取"],
  ["off", "关闭"],
];

const sameMoment = (a: Preferences["delivery"], b: Preferences["delivery"]) => a.weekday === b.weekday && a.time === b.time;

export function SettingsView() {
  const say = useToast();
  const [accountOpen, setAccountOpen] = useState(false);
  const [localMode, setLocalMode] = useState(false);
  const [prefs, setPrefs] = useState(readPreferences);
  const [blocklistOpen, setBlocklistOpen] = useState(false);
  const change = (patch: Partial<Preferences>) => {
    const { preferences, stored } = writePreferences(patch);
    setPrefs(preferences);
    if (!stored) say("本机存储已满，这项设置只在本次运行中有效");
  };
  const weekly = prefs.weeklyGift;
  const setWeekly = (on: boolean) => setPrefs(writePreferences({ weeklyGift: on }).preferences);
  const nextDelivery = () => {
    const at = DELIVERY_TIMES.findIndex((t) => sameMoment(t, prefs.delivery));
    const next = { ...DELIVERY_TIMES[(at + 1) % DELIVERY_TIMES.length] };
    setPrefs({ ...prefs, delivery: next });
    chooseDeliveryTime(next)
      .then(() => setPrefs(readPreferences()))
      .catch((failure) => say(failureText(failure, "操作失败")));
  };
  const [insightsOn, setInsightsOn] = useState(readInsightsOptIn);
  const syncState = useSyncState();
  const localService = useLocalService();
  useCollections();
  const meter = usageMeter(ledger);
  const label = getAccountLabel();

  // Weekly delivery is the service's; the stored copy draws the switch until it answers, and is
  // all there is with a service without it (404).
  useEffect(() => {
    let live = true;
    fetchDigestDelivery().then((answer) => live && setWeekly(answer.enabled !== false), () => {});
    void loadDeliveryTime().then((changed) => live && changed && setPrefs(readPreferences()));
    return () => {
      live = false;
    };
  }, []);
  const toggleWeekly = (next: boolean) => {
    setWeekly(next);
    setDigestDelivery(next).catch((failure) => {
      if (isNotFound(failure)) return;
      setWeekly(!next);
      say(failureText(failure, "操作失败"));
    });
  };
  const toggleInsights = (next: boolean) => {
    setInsightsOn(next);
    void setInsightsOptIn(next);
  };
  const signOut = () => {
    logout();
    env.setTimeout(() => env.reload(), RELOAD_AFTER_LOGOUT_MS);
  };

  return (
    <div className="zorv-settings">
      <h1 className="zorv-settings-title">设置</h1>
      <p className="zorv-settings-lead">每一个开关都在这里。关掉什么，系统的每一个角落都真的关掉。</p>

      <SettingSection title="隐私与消化">
        <div className="zorv-setting-highlight">
          <SettingRow
            name="本地处理模式"
            description="开启后，向量化在你的本机执行，原文不出这台电脑。模型在后台下载（安装包不带模型）。 开启不影响 3 秒捕获与零决策。切换时会重算全部历史向量，期间不会混用两批向量。"
          >
            <Switch checked={localMode} onChange={setLocalMode} label="本地处理模式" />
          </SettingRow>
          {localMode && <div className="zorv-setting-more">将重算全部历史向量 · 可中断可恢复 · 笔记本默认仅接电源时执行</div>}
        </div>
        <SettingRow
          name="剪贴板感知"
          description="复制的内容可以自动收下。无论哪一档，内容都先过本机敏感过滤——疑似密码、验证码、银行卡号在本地直接丢弃，不落盘、不上传、不计数。"
        >
          <div className="zorv-setting-pills" role="radiogroup" aria-label="剪贴板感知">
            {CLIPBOARD_CHOICES.map(([value, text]) => (
              <button
                key={value}
                type="button"
                role="radio"
                aria-checked={prefs.clipboard === value}
                className={`zorv-setting-pill${prefs.clipboard === value ? " is-chosen" : ""}`}
                onClick={() => change({ clipboard: value })}
              >
                {text}
              </button>
            ))}
          </div>
        </SettingRow>
        <SettingRow name="应用黑名单" description="密码管理器、网银等程序在前台时，一切捕获通道都不工作。预置 12 个，可增删，即时生效。">
          <button type="button" className="zorv-setting-button" aria-expanded={blocklistOpen} onClick={() => setBlocklistOpen((o) => !o)}>
            管理名单
          </button>
        </SettingRow>
        {blocklistOpen && <BlocklistManager list={prefs.blocklist} onChange={(blocklist) => change({ blocklist })} />}
        <HotkeySettingRow />
        <AutostartRow />
        <SettingRow name="导出全部数据" description="Markdown + 原始附件的归档包，含全部元数据。没有挽留流程，不问理由。导出包可校验完整性。">
          <button type="button" className="zorv-setting-button" onClick={() => void exportArchive(say)}>
            导出
          </button>
        </SettingRow>
        <SettingRow name="注销账号" description="7 天内可恢复；之后彻底删除，包括备份副本。" danger>
          <button type="button" className="zorv-setting-button is-danger" onClick={() => setAccountOpen(true)}>
            注销…
          </button>
        </SettingRow>
      </SettingSection>

      <SettingSection title="送达与提醒">
        <SettingRow name="每周回礼" description="每周一次主动送达。除它之外没有任何主动提醒：无未读计数、无每日提醒、无连续记录统计。">
          <Switch checked={weekly} onChange={toggleWeekly} label="每周回礼" />
        </SettingRow>
        <SettingRow name="送达时刻" description="默认周一早上 08:00。关闭送达后，已生成的回礼依然保留，随时回来看。">
          <button type="button" className="zorv-setting-button is-mono" onClick={nextDelivery}>
            {deliveryTimeLabel(prefs.delivery)}
          </button>
        </SettingRow>
        <SettingRow
          name="封面随心情变化"
          description="回礼封面的天色氛围会大致同步那一周的内容气质。只在背景层发生，文字永远不变。可在隐私政策里查看详情。"
        >
          <Switch checked={prefs.moodCover} onChange={(moodCover) => change({ moodCover })} label="心情氛围封面" />
        </SettingRow>
        <SettingRow name="洞察" description="默认关闭。开启后系统才生成纵向比较类内容；每条都可否定，被否定的不再出现。">
          <Switch checked={insightsOn} onChange={toggleInsights} label="洞察" />
        </SettingRow>
      </SettingSection>

      <SettingSection title="账号与设备">
        {label ? (
          <SettingRow name="当前账号" description={label}>
            <button type="button" className="zorv-setting-button" onClick={signOut}>
              退出登录
            </button>
          </SettingRow>
        ) : (
          <SettingRow name="未登录" description="尚未登录，数据只保留在本机。">
            <button type="button" className="zorv-setting-button" onClick={signOut}>
              退出登录
            </button>
          </SettingRow>
        )}
        <SettingRow name="同步" description={<span className="zorv-sync-text">{syncStatusText(syncState, Date.now(), localService)}</span>}>
          <div className="zorv-setting-actions">
            <OpenOutboxButton className="zorv-setting-button" />
            <button type="button" className="zorv-setting-button" onClick={() => firePageEvent(SYNC_NOW_EVENT)}>
              立即同步
            </button>
          </div>
        </SettingRow>
        <SettingRow name="账号与安全" description="登录方式、密码、登录设备、数据导出和注销。">
          <button type="button" className="zorv-setting-button" onClick={() => setAccountOpen(true)}>
            打开
          </button>
        </SettingRow>
      </SettingSection>

      <SettingSection title="配额与订阅">
        <div className="zorv-usage" aria-label="本月 AI 用量">
          <div className="zorv-usage-head">
            <span className="zorv-usage-title">本月 AI 用量</span>
            <span className="zorv-usage-amount">
              {meter.spent}
              <span className="zorv-usage-limit"> / 上限 {meter.limit}</span>
            </span>
          </div>
          {meter.rows.map((row, i) => (
            <div className="zorv-usage-row" key={i}>
              <span className="zorv-usage-task">{row.task}</span>
              <span className="zorv-usage-track">
                <span className="zorv-usage-bar" style={{ width: `${row.width}%` }} />
              </span>
              <span className="zorv-usage-cost">{row.amount}</span>
            </div>
          ))}
          <p className="zorv-usage-note">
            接近上限时会自动降档（改用更廉价的模型、延后非关键任务），<b>不会中断服务</b>。
            {ledger.throttled ? "当前处于降档状态。" : "当前未降档。"}
          </p>
        </div>
      </SettingSection>
      {ledger.lastBatchLog && <p className="zorv-usage-log">{ledger.lastBatchLog}</p>}

      {accountOpen && <AccountPage onClose={() => setAccountOpen(false)} />}
    </div>
  );
}
