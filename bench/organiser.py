#!/usr/bin/env python3
"""How long the service's rule engine takes to organise many lines.

Starts the service once to make an account, stores N lines in state "processing" straight into
its SQLite file (varied lines: people, projects, family, sport, reading, money, reminders),
starts it again and times the worker from start until no line is left processing.

Usage: bench/organiser.py [--lines 20000] [--bin build/service/mirelle-service]
"""
import argparse, os, random, signal, sqlite3, subprocess, sys, tempfile, time, urllib.request, json, uuid

SURNAMES = "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范廖贾夏韦方白邹孟熊秦邱江尹薛段雷侯龙史陶黎贺顾毛郝龚邵万钱严"
GIVEN = "伟芳娜敏静丽强磊军洋勇艳杰涛超明霞平刚桂婷鹏辉华玲飞斌宇浩凯晨阳琳晶悦"
THINGS = ["支付系统", "会员体系", "新版官网", "年度预算", "招聘计划", "数据平台", "客服流程", "物流合同", "品牌升级", "海外市场",
          "培训课程", "仓储改造", "财务报表", "采购合同", "直播活动", "用户调研", "安全审计", "搬家", "装修", "婚礼"]
BOOKS = ["三体", "人类简史", "活着", "百年孤独", "思考，快与慢", "原则", "置身事内", "小王子"]
FAMILY = ["妈妈", "爸爸", "老公", "老婆", "女儿", "儿子", "奶奶", "我妈"]
PETS = ["乐乐", "豆豆", "果果", "糖糖", "朵朵", "安安"]
TEMPLATES = [
    "和{p}对一下{t}的进度", "{p}说{t}下周要评审", "{t}的方案发给{p}看", "{title}对{t}的初稿不太满意", "{t}上线前还要压测一次",
    "{f}说周末想去公园", "给{kid}报了游泳课", "{kid}今天学会了骑车", "带{f}去医院复查", "{f}的生日礼物还没买",
    "晨跑{n}公里，配速还行", "夜跑{n}公里，膝盖有点酸", "健身房练了一个小时", "读《{b}》第{n}章，有点意思", "《{b}》读完了",
    "信用卡账单来了，花了{n}00", "工资到账，先还房贷", "中午和{p}吃了火锅", "想到一个点子：{t}可以自动化", "明天下午{h}点和{p}开会",
    "下周{w}上午十点交{t}材料", "{n}号之前把{t}总结交上去", "今天有点累，早点睡", "买了一箱牛奶和鸡蛋", "周末去看了一场电影",
]


def person(r):
    return r.choice(SURNAMES) + r.choice(GIVEN) + (r.choice(GIVEN) if r.random() < 0.3 else "")


def line(r, people):
    t = r.choice(TEMPLATES)
    return t.format(p=r.choice(people), t=r.choice(THINGS), title=r.choice(SURNAMES) + r.choice(["总", "老师", "经理"]),
                    f=r.choice(FAMILY), kid=r.choice(PETS), n=r.randint(2, 28), b=r.choice(BOOKS), h=r.randint(2, 5),
                    w=r.choice("一二三四五"))


def record(a, took):
    """The figure for bench/results/organiser-time.json (see bench/figures.mjs), for the default binary only."""
    here = os.path.dirname(os.path.abspath(__file__))
    default = os.path.join(os.path.dirname(here), os.environ.get("ZORV_BUILD_DIR", "build"), "service", "mirelle-service")
    if os.path.abspath(a.bin) != os.path.abspath(default):
        return  # a revision being compared leaves the current figure alone
    command = "bash bench/organiser.sh" + ("" if a.lines == 20000 else f" --lines {a.lines}")
    machine = f"{os.cpu_count()} cores, {round(os.sysconf('SC_PAGE_SIZE') * os.sysconf('SC_PHYS_PAGES') / 2**30)} GiB"
    figure = {"measure": f"{a.lines:,} varied lines organised", "value": f"{took:.1f} s", "goal": None, "met": None, "headline": True,
              "date": time.strftime("%Y-%m-%d", time.gmtime()), "machine": machine, "command": command}
    os.makedirs(os.path.join(here, "results"), exist_ok=True)
    with open(os.path.join(here, "results", "organiser-time.json"), "w") as f:
        json.dump([figure], f, ensure_ascii=False, indent=2)
        f.write("\n")


def start(binary, data_dir):
    proc = subprocess.Popen([binary, "--port", "0", "--data-dir", data_dir], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            text=True)
    for out in proc.stdout:
        if out.startswith("listening on "):
            return proc, out.split()[-1]
    sys.exit("service did not start")


def post(url, path, body):
    req = urllib.request.Request(url + path, json.dumps(body).encode(), {"content-type": "application/json"})
    return json.loads(urllib.request.urlopen(req, timeout=10).read())


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--lines", type=int, default=20000)
    ap.add_argument("--bin", default=os.environ.get("ZORV_BUILD_DIR", "build") + "/service/mirelle-service")
    a = ap.parse_args()
    data = tempfile.mkdtemp(prefix="mirelle-organiser-bench-")
    proc, url = start(a.bin, data)
    email = "bench-organiser@example.com"
    post(url, "/api/auth/code", {"kind": "email", "target": email, "purpose": "login"})
    code = open(os.path.join(data, "codes.log"), encoding="utf-8").read().strip().splitlines()[-1].split("\t")[3]
    post(url, "/api/auth/login-code", {"kind": "email", "target": email, "code": code, "agree": True, "deviceId": "b", "deviceName": "Bench"})
    proc.send_signal(signal.SIGTERM)
    proc.wait()

    db = sqlite3.connect(os.path.join(data, "mirelle.db"))
    user = db.execute("SELECT id FROM users").fetchone()[0]
    r = random.Random(7)
    people = [person(r) for _ in range(60)]
    start_ms = int(time.time() * 1000) - 180 * 86400000
    rows = []
    for i in range(a.lines):
        at = time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime((start_ms + i * (180 * 86400000 // a.lines)) / 1000)) + ".000Z"
        text = line(r, people)
        rows.append((f"f-bench-{i}", user, text, uuid.uuid4().hex, "text", at, at, "hotkey", "processing"))
    db.executemany("INSERT INTO fragments(id, user_id, content, content_hash, media_type, captured_at, ingested_at, channel, state) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)", rows)
    db.commit()
    db.close()

    t0 = time.time()
    proc, url = start(a.bin, data)
    db = sqlite3.connect(f"file:{os.path.join(data, 'mirelle.db')}?mode=ro", uri=True)
    while db.execute("SELECT count(*) FROM fragments WHERE state = 'processing'").fetchone()[0] > 0:
        time.sleep(0.2)
    took = time.time() - t0
    ents = db.execute("SELECT count(*) FROM entities").fetchone()[0]
    db.close()
    proc.send_signal(signal.SIGTERM)
    proc.wait()
    print(f"organised {a.lines} lines in {took:.1f} s ({a.lines / took:.0f} lines/s), {ents} entities; load average {os.getloadavg()[0]:.2f}")
    record(a, took)
    subprocess.run(["rm", "-rf", data])


if __name__ == "__main__":
    main()
